// The bottom panel through the window: its tabs open the problems side and switch it,
// taking over from the terminal without a jump; the Changes tab shows a temporary
// repository's diff file by file and opens files at their lines; the Problems tab
// follows clangd's diagnostics as the file is edited; a file's problems go to the
// assistant as one request.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "actions/orvane_commands.h"
#include "editor/facts.h"
#include "editor/operations.h"
#include "support/text_fit.h"
#include "workspace/assistant/panel.h"
#include "workspace/assistant/state.h"
#include "workspace/bottom_panel/bottom_panel_harness.h"
#include "workspace/bottom_panel/panel_state.h"
#include "workspace/bottom_panel/root.h"
#include "workspace/history_panel/history_list.h"
#include "workspace/history_panel/state.h"
#include "workspace/orvane.h"
#include "workspace/problems/list.h"
#include "workspace/problems/state.h"
#include "workspace/terminal_panel/root.h"

namespace {

using namespace workspace_test;
using workspace::bottom_panel::BottomTab;
using workspace::bottom_panel::ChangesState;

TEST_F(BottomPanelTest, TabsOpenThePanelAndSwitchIt) {
  const fs::path repo = box.make_repo("project");
  box.write(repo / "a.txt", "one\n");
  box.commit_all(repo, "Start");
  box.write(repo / "a.txt", "one\ntwo\n");
  start(repo);
  app->run_until_parked();
  act([](auto& o, auto& w, auto& cx) { workspace::terminal_panel::toggle_terminal(o, w, cx); });
  EXPECT_FALSE(panel().problems_open);

  // From the terminal, a tab opens the hidden panel on itself and loads what it shows.
  click("problems-tab-1");
  EXPECT_TRUE(panel().problems_open);
  EXPECT_FALSE(ws().terminal_open);
  EXPECT_EQ(panel().problems_tab, BottomTab::Changes);
  ASSERT_TRUE(panel().tab_slide);
  EXPECT_EQ(panel().tab_slide->from, 0u);
  ASSERT_TRUE(wait([&] { return changes_loaded(); }));
  EXPECT_TRUE(drawn("problems-panel"));
  EXPECT_TRUE(drawn("diff-file-a.txt"));
  EXPECT_TRUE(shows("+1"));  // the bar's totals

  // The tab in front again changes nothing; another one slides the highlight from it.
  const gui::Instant slid = panel().tab_slide->start;
  click("problems-tab-1");
  EXPECT_EQ(panel().tab_slide->start, slid);
  click("problems-tab-3");
  EXPECT_EQ(panel().problems_tab, BottomTab::History);
  ASSERT_TRUE(panel().tab_slide);
  EXPECT_EQ(panel().tab_slide->from, 2u);
  ASSERT_TRUE(
      wait([&] { return workspace::history_panel::state(ws()).history.history != nullptr; }));
  EXPECT_FALSE(workspace::history_panel::state(ws()).history.history_not_repo);
  EXPECT_EQ(workspace::history_panel::state(ws()).history.history->size(), 1u);
  EXPECT_TRUE(drawn("history-refresh"));
  EXPECT_TRUE(drawn("history-branch"));
  EXPECT_TRUE(shows("main"));

  // The Terminal tab brings the terminal back in place of the problems panel.
  click("bottom-tab-terminal");
  EXPECT_TRUE(ws().terminal_open);
  EXPECT_FALSE(panel().problems_open);
  EXPECT_TRUE(drawn("terminal-panel"));
  EXPECT_TRUE(drawn("terminal-new"));
  click("bottom-hide");
  EXPECT_FALSE(ws().terminal_open);
  // With both hidden the button is gone with the panel; the action still opens.
  window->window().dispatch_action(orvane::ToggleProblems{});
  app->run_until_parked();
  EXPECT_TRUE(panel().problems_open);
  EXPECT_EQ(panel().problems_tab, BottomTab::History);
}

TEST_F(BottomPanelTest, AHistoryRowCutsALongAuthorWithAnEllipsis) {
  const fs::path repo = box.make_repo("project");
  box.git(repo, {"config", "user.name", "Seed 76cfff78 maintainer of the whole project"});
  box.write(repo / "a.txt", "one\n");
  box.commit_all(repo, "Start");
  start(repo);
  app->run_until_parked();
  ASSERT_TRUE(show_history());
  settle();
  const auto list = window->bounds_of("history");
  ASSERT_TRUE(list);
  bool author = false;
  for (const std::string& t : view_test::texts_inside(window->window(), *list))
    author = author || (t.rfind("Seed 76cf", 0) == 0 && t.substr(t.size() - 3) == "…");
  EXPECT_TRUE(author);
  for (const std::string& fault : test_support::text_faults(window->window(), *list))
    ADD_FAILURE() << fault;
}

TEST_F(BottomPanelTest, AWheelOverTheHistoryDrawsTheCommitsItScrolledTo) {
  const fs::path repo = box.make_repo("project");
  std::vector<std::string> commits;
  for (int i = 0; i < 60; ++i) {
    box.write(repo / "a.txt", std::to_string(i) + "\n");
    commits.push_back(box.commit_all(repo, "Change " + std::to_string(i)));
  }
  start(repo);
  app->run_until_parked();
  act([](auto& o, auto& w, auto& cx) { workspace::terminal_panel::toggle_terminal(o, w, cx); });
  click("problems-tab-3");
  ASSERT_TRUE(
      wait([&] { return workspace::history_panel::state(ws()).history.history != nullptr; }));
  ASSERT_TRUE(drawn("history-" + commits.back()));
  // The pointer rests over the list; the wheel alone must move what is drawn.
  const gui::Point over = window->center_of("history");
  window->simulate_mouse_move(over);
  settle();
  window->window().dispatch_mouse(
      gui::ScrollWheelEvent{over, gui::ScrollDelta{gui::ScrollDelta::Pixels, {0, -600}}, {}});
  window->draw();
  const auto newest = window->bounds_of("history-" + commits.back());
  const auto list = window->bounds_of("history");
  ASSERT_TRUE(list);
  EXPECT_TRUE(!newest || newest->bottom() <= list->top()) << "the newest commit went up";
  // What is drawn under the pointer is what a click there selects.
  std::optional<std::string> under;
  for (const auto& hash : commits)
    if (auto b = window->bounds_of("history-" + hash); b && b->contains(over)) under = hash;
  ASSERT_TRUE(under);
  window->simulate_click(over);
  app->run_until_parked();
  EXPECT_EQ(workspace::history_panel::state(ws()).history.selected_commit, under);
}

TEST_F(BottomPanelTest, AnUnfoldedCommitBuildsOnlyTheFileRowsNearTheView) {
  const fs::path repo = box.make_repo("project");
  box.write(repo / "a.txt", "one\n");
  box.commit_all(repo, "Start");
  constexpr size_t kFiles = 2000;
  for (size_t i = 0; i < kFiles; ++i) box.write(repo / "vendor" / (std::to_string(i) + ".c"), "");
  const std::string vendored = box.commit_all(repo, "Vendor");
  box.write(repo / "a.txt", "two\n");
  box.commit_all(repo, "Edit");
  start(repo);
  app->run_until_parked();
  ASSERT_TRUE(show_history());
  click("history-" + vendored);
  ASSERT_TRUE(wait([&] {
    const auto& files = workspace::history_panel::list_state(ws()).commit_files;
    auto it = files.find(vendored);
    return it != files.end() && it->second;
  }));
  const std::string rows = "history-file-" + vendored;
  expect_rows_fill_the_view(rows, kFiles, "history");
  EXPECT_TRUE(drawn(rows + "-0"));

  // Deep into the files, and back up a little: the rows drawn follow the wheel.
  wheel("history", -600, 20);
  expect_rows_fill_the_view(rows, kFiles, "history");
  EXPECT_FALSE(drawn(rows + "-0"));
  wheel("history", 100, 3);
  expect_rows_fill_the_view(rows, kFiles, "history");

  // A new commit on top moves the files down by a row.
  const RowsDrawn before = rows_drawn(rows);
  box.write(repo / "a.txt", "three\n");
  box.commit_all(repo, "Again");
  click("history-refresh");
  ASSERT_TRUE(
      wait([&] { return workspace::history_panel::state(ws()).history.history->size() == 4; }));
  expect_rows_fill_the_view(rows, kFiles, "history");
  EXPECT_LE(rows_drawn(rows).first, before.first);

  // The block keeps its whole height: the wheel reaches the last file.
  wheel("history", -600, 80);
  expect_rows_fill_the_view(rows, kFiles, "history");
  EXPECT_TRUE(drawn(rows + "-" + std::to_string(kFiles - 1)));
}

TEST_F(BottomPanelTest, AnUnfoldedDiffBuildsOnlyTheRowsNearTheView) {
  const fs::path repo = box.make_repo("project");
  box.write(repo / "kept.txt", "a\n");
  box.commit_all(repo, "Start");
  const auto lines = [](size_t from, size_t n) {
    std::string text;
    for (size_t i = from; i < from + n; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
  };
  constexpr size_t kRows = 700;
  box.write(repo / "one.txt", lines(0, kRows));
  box.write(repo / "two.txt", lines(0, kRows));
  start(repo);
  app->run_until_parked();
  act([](auto& o, auto& w, auto& cx) {
    workspace::bottom_panel::select_bottom_tab(o, BottomTab::Changes, w, cx);
  });
  ASSERT_TRUE(wait([&] { return changes_loaded() && panel().changes.files.size() == 2; }));
  click("diff-file-two.txt");
  click("diff-file-one.txt");
  expect_rows_fill_the_view("diff-row-one.txt", kRows, "problems-changes");
  EXPECT_EQ(rows_drawn("diff-row-two.txt").count, 0u);

  // Into the middle of the first file, then to the second: each shows the rows in view.
  wheel("problems-changes", -600, 10);
  expect_rows_fill_the_view("diff-row-one.txt", kRows, "problems-changes");
  EXPECT_FALSE(drawn("diff-row-one.txt-0"));
  wheel("problems-changes", -600, 12);
  expect_rows_fill_the_view("diff-row-two.txt", kRows, "problems-changes");
  EXPECT_EQ(rows_drawn("diff-row-one.txt").count, 0u);

  // Fewer rows in the first file move the second one up; the view is still filled.
  const RowsDrawn before = rows_drawn("diff-row-two.txt");
  const uint64_t first = panel().changes_fingerprint;
  box.write(repo / "one.txt", lines(0, 300));
  click("problems-refresh");
  ASSERT_TRUE(wait([&] { return panel().changes_fingerprint != first; }));
  expect_rows_fill_the_view("diff-row-two.txt", kRows, "problems-changes");
  EXPECT_GT(rows_drawn("diff-row-two.txt").first, before.first);

  // The row drawn under the pointer is the one a click there opens.
  const gui::Point over = window->center_of("problems-changes");
  const RowsDrawn after = rows_drawn("diff-row-two.txt");
  size_t row = SIZE_MAX;
  for (size_t n = after.first; n <= after.last; ++n)
    if (window->bounds_of("diff-row-two.txt-" + std::to_string(n))->contains(over)) row = n;
  ASSERT_NE(row, SIZE_MAX);
  window->simulate_click(over);
  app->run_until_parked();
  auto editor = active_editor(ws());
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor::path_of(editor->read(app->app()))->filename(), "two.txt");
  EXPECT_EQ(editor::cursor_of(editor->read(app->app())).line, row);
}

TEST_F(BottomPanelTest, TheProblemsPanelTakesOverFromTheTerminalsHeight) {
  start(box.make_repo("project"));
  app->run_until_parked();
  act([](auto& o, auto& w, auto& cx) { workspace::terminal_panel::toggle_terminal(o, w, cx); });
  app->advance_clock(gui::milliseconds(60));
  const gui::Instant now = app->app().now();
  const float terminal = workspace::terminal_panel::terminal_open_amount(ws(), now);
  ASSERT_GT(terminal, 0.2f);
  ASSERT_LT(terminal, 1.0f);

  act([](auto& o, auto& w, auto& cx) { workspace::bottom_panel::toggle_bottom_panel(o, w, cx); });
  EXPECT_FALSE(ws().terminal_open);
  EXPECT_FALSE(ws().panel_transitions.terminal);
  ASSERT_TRUE(panel().problems_anim);
  EXPECT_NEAR(panel().problems_anim->from, terminal, 1e-5);
  EXPECT_EQ(panel().problems_anim->to, 1);
  ASSERT_TRUE(panel().tab_slide);
  EXPECT_EQ(panel().tab_slide->from, 0u);

  // Closing halfway reverses from where it stands, not from fully open.
  app->advance_clock(gui::milliseconds(50));
  const float midway = workspace::bottom_panel::problems_open_amount(ws(), app->app().now());
  ASSERT_LT(midway, 1.0f);
  act([](auto& o, auto& w, auto& cx) { workspace::bottom_panel::toggle_bottom_panel(o, w, cx); });
  EXPECT_NEAR(panel().problems_anim->from, midway, 1e-5);
  EXPECT_EQ(panel().problems_anim->to, 0);
  // While it closes the dock still shows the problems side.
  EXPECT_EQ(workspace::bottom_panel::bottom_position(ws(), app->app().now()), 1u);
  app->advance_clock(gui::milliseconds(300));
  EXPECT_EQ(workspace::bottom_panel::bottom_position(ws(), app->app().now()), 0u);
}

TEST_F(BottomPanelTest, ChangesShowEachFileAndOpenItsLines) {
  const fs::path repo = box.make_repo("project");
  box.write(repo / "kept.txt", "a\nb\nc\n");
  box.write(repo / "gone.txt", "old\n");
  box.commit_all(repo, "Start");
  box.write(repo / "kept.txt", "a\nB\nc\n");
  fs::remove(repo / "gone.txt");
  box.write(repo / "new.txt", "1\n2\n3\n4\n5\n6\n");
  start(repo);
  app->run_until_parked();
  act([](auto& o, auto& w, auto& cx) {
    workspace::bottom_panel::select_bottom_tab(o, BottomTab::Changes, w, cx);
  });
  ASSERT_TRUE(wait([&] { return changes_loaded(); }));
  ASSERT_EQ(panel().changes.files.size(), 3u);
  const uint64_t first = panel().changes_fingerprint;

  EXPECT_TRUE(drawn("diff-file-gone.txt"));
  EXPECT_TRUE(shows("D"));
  EXPECT_TRUE(shows("U"));
  EXPECT_FALSE(drawn("diff-open-gone.txt"));  // a deleted file cannot be opened
  EXPECT_FALSE(drawn("diff-row-new.txt-0"));  // folded at first
  EXPECT_TRUE(shows("+6"));

  // Unfolded, an untracked file is all added rows numbered from 1; a row opens its line.
  click("diff-file-new.txt");
  ASSERT_TRUE(drawn("diff-row-new.txt-4"));
  click("diff-row-new.txt-4");
  auto editor = active_editor(ws());
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor::path_of(editor->read(app->app()))->filename(), "new.txt");
  EXPECT_EQ(editor::cursor_of(editor->read(app->app())).line, 4u);

  // A deleted file's rows are removals without a click.
  click("diff-file-gone.txt");
  ASSERT_TRUE(drawn("diff-row-gone.txt-0"));
  const size_t tabs = active(ws())->tabs.size();
  click("diff-row-gone.txt-0");
  EXPECT_EQ(active(ws())->tabs.size(), tabs);

  // A reload keeps the unfolded files open; a change gives another fingerprint.
  box.write(repo / "kept.txt", "a\nB\nC\n");
  click("problems-refresh");
  ASSERT_TRUE(wait([&] { return panel().changes_fingerprint != first; }));
  EXPECT_TRUE(drawn("diff-row-new.txt-0"));
  EXPECT_TRUE(panel().expanded_diff_files.count(repo / "new.txt"));
}

TEST_F(BottomPanelTest, ChangesBuildOnlyTheFilesNearTheView) {
  const fs::path repo = box.make_repo("project");
  box.write(repo / "kept.txt", "a\n");
  box.commit_all(repo, "Start");
  const auto name = [](int i) {
    std::string n = std::to_string(i);
    return "data/f_" + std::string(3 - n.size(), '0') + n + ".txt";
  };
  for (int i = 0; i < 400; ++i) box.write(repo / name(i), "line\n");
  start(repo);
  app->run_until_parked();
  act([](auto& o, auto& w, auto& cx) {
    workspace::bottom_panel::select_bottom_tab(o, BottomTab::Changes, w, cx);
  });
  ASSERT_TRUE(wait([&] { return changes_loaded() && panel().changes.files.size() == 400; }));
  const auto headers = [&] {
    settle();
    size_t n = 0;
    for (int i = 0; i < 400; ++i) n += window->bounds_of("diff-file-" + name(i)).has_value();
    return n;
  };
  EXPECT_TRUE(drawn("diff-file-" + name(0)));
  EXPECT_FALSE(drawn("diff-file-" + name(399)));
  EXPECT_LT(headers(), 100u);

  // The wheel brings the end of the list, and only that, into the frame.
  const gui::Point over = window->center_of("problems-changes");
  for (int i = 0; i < 40; ++i) {
    window->window().dispatch_mouse(
        gui::ScrollWheelEvent{over, gui::ScrollDelta{gui::ScrollDelta::Pixels, {0, -600}}, {}});
    window->draw();
  }
  EXPECT_TRUE(drawn("diff-file-" + name(399)));
  EXPECT_FALSE(drawn("diff-file-" + name(0)));
  EXPECT_LT(headers(), 100u);
  // An unfolded file's rows take their room: the files below it move down by it.
  const gui::Bounds before = *window->bounds_of("diff-file-" + name(399));
  click("diff-file-" + name(398));
  ASSERT_TRUE(drawn("diff-row-" + name(398) + "-0"));
  const auto after = window->bounds_of("diff-file-" + name(399));
  ASSERT_TRUE(after);
  EXPECT_GE(after->top(), before.top());
}

TEST_F(BottomPanelTest, TabsTellAFolderOutsideGitAndNoProject) {
  // Started from the home folder, the first start opens no project.
  cwd.move_to(fs::path(std::getenv("HOME")));
  start();
  app->run_until_parked();
  act([](auto& o, auto& w, auto& cx) {
    workspace::bottom_panel::select_bottom_tab(o, BottomTab::Changes, w, cx);
  });
  EXPECT_TRUE(shows("Open a folder to see its changes"));
  EXPECT_EQ(panel().changes.kind, ChangesState::Kind::NotRepository);
  EXPECT_FALSE(panel().changes_task.is_pending());

  const fs::path plain = dir / "plain";
  fs::create_directories(plain);
  start(plain);
  app->run_until_parked();
  act([](auto& o, auto& w, auto& cx) {
    workspace::bottom_panel::select_bottom_tab(o, BottomTab::Changes, w, cx);
  });
  ASSERT_TRUE(wait([&] { return panel().changes.kind != ChangesState::Kind::Loading; }));
  EXPECT_TRUE(shows("This folder isn't a git repository"));
  click("problems-tab-0");
  EXPECT_TRUE(shows("No language server is running yet. Open a file to start checking."));
  click("problems-tab-3");
  ASSERT_TRUE(
      wait([&] { return workspace::history_panel::state(ws()).history.history != nullptr; }));
  EXPECT_TRUE(shows("This folder isn't a git repository"));
}

// With clangd: the list follows the file's diagnostics as it is edited.
TEST_F(BottomPanelTest, TheProblemsListFollowsEdits) {
  const fs::path project = dir / "cpp";
  fs::create_directories(project / "src");
  const fs::path file = write("cpp/src/main.cpp", "int main() {\n  return missing_name;\n}\n");
  start(project);
  app->run_until_parked();
  auto tab = open(file);
  ASSERT_TRUE(tab);
  act([](auto& o, auto& w, auto& cx) { workspace::bottom_panel::toggle_bottom_panel(o, w, cx); });
  const auto groups = [&] { return workspace::problems::collect_problems(ws(), app->app()); };
  ASSERT_TRUE(wait([&] {
    app->advance_clock(gui::milliseconds(100));
    return !groups().empty();
  }));
  ASSERT_EQ(groups().size(), 1u);
  EXPECT_EQ(groups()[0].display_path, "src/main.cpp");
  EXPECT_GE(groups()[0].error_count, 1u);
  EXPECT_TRUE(drawn("problem-file-src/main.cpp"));
  EXPECT_TRUE(drawn("problem-src/main.cpp-0"));
  EXPECT_TRUE(shows("main.cpp"));
  EXPECT_TRUE(shows("src"));
  EXPECT_TRUE(shows("Ln 2, Col 10"));
  EXPECT_TRUE(shows("missing_name"));  // the marked part of the source line

  // Folding hides the rows; the fold outlives the problems.
  click("problem-file-src/main.cpp");
  EXPECT_FALSE(drawn("problem-src/main.cpp-0"));

  tab->update(app->app(), [](editor::Editor& e, gui::Context<editor::Editor>& cx) {
    editor::replace_all_text(e, "int main() {\n  return 0;\n}\n", cx);
  });
  ASSERT_TRUE(wait([&] {
    app->advance_clock(gui::milliseconds(100));
    return groups().empty();
  }));
  EXPECT_TRUE(shows("No problems. Everything checks out."));
  EXPECT_TRUE(workspace::problems::state(ws()).collapsed_problem_files.count(file));
}

TEST_F(BottomPanelTest, AFilesProblemsGoToTheAssistantAsOneRequest) {
  const fs::path project = dir / "cpp";
  const fs::path file =
      write("cpp/main.cpp", "int main() {\n  int a = x1;\n  int b = x2;\n  return x3;\n}\n");
  start(project);
  app->run_until_parked();
  ASSERT_TRUE(open(file));
  act([](auto& o, auto& w, auto& cx) { workspace::bottom_panel::toggle_bottom_panel(o, w, cx); });
  ASSERT_TRUE(wait([&] {
    app->advance_clock(gui::milliseconds(100));
    auto g = workspace::problems::collect_problems(ws(), app->app());
    return !g.empty() && g[0].error_count >= 3;
  }));
  EXPECT_FALSE(ws().assistant_open);
  act([&](auto& o, auto& w, auto& cx) {
    workspace::problems::fix_problems_with_assistant(o, file, w, cx);
  });
  EXPECT_TRUE(ws().assistant_open);
  const std::string sent = workspace::assistant::state(ws())
                               .panel.read(app->app())
                               .composer.read(app->app())
                               .text()
                               .str();
  EXPECT_EQ(sent.rfind("Fix these problems the language server reports in main.cpp.", 0), 0u)
      << sent;
  const size_t lines = size_t(std::count(sent.begin(), sent.end(), '\n'));
  const size_t problems =
      workspace::problems::collect_problems(ws(), app->app())[0].diagnostics.size();
  EXPECT_EQ(lines, 1 + problems);  // the blank line, then one line per problem
  EXPECT_NE(sent.find("main.cpp:2:11: error: "), std::string::npos) << sent;

  // A file without problems sends nothing.
  act([&](auto& o, auto& w, auto& cx) {
    workspace::problems::fix_problems_with_assistant(o, project / "other.cpp", w, cx);
  });
  EXPECT_EQ(workspace::assistant::state(ws())
                .panel.read(app->app())
                .composer.read(app->app())
                .text()
                .str(),
            sent);
}

}  // namespace
