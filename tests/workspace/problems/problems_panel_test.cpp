// The bottom panel through the window: its tabs open the problems panel and switch it,
// taking over from the terminal without a jump; the Changes tab shows a temporary
// repository's diff file by file and opens files at their lines; the Problems tab
// follows clangd's diagnostics as the file is edited; a file's problems go to the
// assistant as one request.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>

#include "actions/orvane_commands.h"
#include "editor/facts.h"
#include "editor/operations.h"
#include "editor/painted_texts.h"
#include "lsp/server.h"
#include "lsp/transport.h"
#include "support/git_sandbox.h"
#include "support/own_search_path.h"
#include "support/text_fit.h"
#include "workspace/assistant/panel.h"
#include "workspace/assistant/state.h"
#include "workspace/bottom_panel/panel_state.h"
#include "workspace/bottom_panel/root.h"
#include "workspace/history_panel/history_list.h"
#include "workspace/history_panel/state.h"
#include "workspace/orvane.h"
#include "workspace/overlays.h"
#include "workspace/problems/list.h"
#include "workspace/problems/state.h"
#include "workspace/servers/root.h"
#include "workspace/terminal_panel/root.h"
#include "workspace/workspace_harness.h"

namespace {

using namespace workspace_test;
using namespace std::chrono_literals;
using workspace::bottom_panel::BottomTab;
using workspace::bottom_panel::ChangesState;

// The fixture the panel's tests share. Its helpers read the last drawn frame by element id or
// painted text, so most of them draw first. Two clocks are at work: animations follow the app's
// clock, which moves when a test advances it, while background work such as git or clangd runs in
// real time and is waited for with `wait`.
class ProblemsPanelTest : public WorkspaceTest {
 protected:
  ProblemsPanelTest() {
    // The settings folder is moved below the test's own directory and the assistant's key is given
    // no value, so the outcome doesn't depend on what the machine has. Both must be in place
    // before `start` brings up the app.
    box.env().set("XDG_CONFIG_HOME", (dir / "config").string());
    box.env().set("OPENROUTER_API_KEY", std::nullopt);
  }
  // 300 ms is longer than the panel's opening and closing takes, so the frame drawn afterwards
  // shows elements at rest. Tests that look at an animation midway must not call this or a helper
  // that goes through it.
  void settle() {
    app->advance_clock(gui::milliseconds(300));
    window->draw();
  }
  // Settling first makes the click land on the element's resting place, and settling afterwards
  // lets the caller read the outcome. A failed assertion here returns from this helper alone; the
  // test that called it goes on.
  void click(const std::string& id) {
    settle();
    ASSERT_TRUE(window->click_element(id)) << id;
    app->run_until_parked();
    settle();
  }
  // Asks whether the id has bounds in a frame drawn just now. A row that a list left out because
  // it is out of view counts as not drawn, which is what the tests of long lists rely on.
  bool drawn(const std::string& id) {
    settle();
    return window->bounds_of(id).has_value();
  }
  // Compares with whole painted texts, not parts of them: "+1" doesn't match a painted "+12", and
  // a word inside a longer line is found when it is painted as a piece of its own.
  bool shows(const std::string& text) {
    settle();
    for (const auto& t : view_test::painted_texts(window->window()))
      if (t.text == text) return true;
    return false;
  }
  // Runs the app's queued work, tests `done`, and then sleeps until more work arrives or the
  // real-time deadline passes. The condition is tested before the deadline, so a result that comes
  // in at the last moment still counts. `done` runs once per pass and may itself advance the app's
  // clock.
  bool wait(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    for (;;) {
      app->run_until_parked();
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      app->app().foreground().wait_for_work(deadline);
    }
  }
  // The rows of the last frame whose ids pair `name` with an index: how many, the lowest
  // and the highest index.
  struct RowsDrawn {
    size_t count = 0;
    // With no row found, `first` stays at SIZE_MAX and `last` at 0, so the two mean something only
    // when `count` is above zero. The starting values let the first match win both the min and the
    // max.
    size_t first = SIZE_MAX;
    size_t last = 0;
  };
  // Reads the frame as it stands, without drawing, so callers settle first when they need a fresh
  // one.
  RowsDrawn rows_drawn(const std::string& name) {
    RowsDrawn d;
    const std::string prefix = name + "-";
    for (const std::string& id : window->window().element_ids()) {
      if (id.rfind(prefix, 0) != 0) continue;
      const std::string index = id.substr(prefix.size());
      // Another element's id may begin with the same prefix. What follows must be digits alone,
      // which also keeps `stoul` from throwing: "diff-row-one.txt-12" leaves "12" and counts,
      // while a remainder with a letter or a dash is passed over.
      if (index.empty() || index.find_first_not_of("0123456789") != std::string::npos) continue;
      const size_t n = std::stoul(index);
      ++d.count;
      d.first = std::min(d.first, n);
      d.last = std::max(d.last, n);
    }
    return d;
  }
  // Few of the `total` rows named `name` are built, and they are one unbroken run that
  // fills the part of the list `list_id` the rows pass through.
  void expect_rows_fill_the_view(const std::string& name, size_t total,
                                 const std::string& list_id) {
    settle();
    const RowsDrawn d = rows_drawn(name);
    // This has to stop the helper before the sums below, which make no sense for an empty run
    // whose `first` is still SIZE_MAX.
    ASSERT_GT(d.count, 0u) << name;
    EXPECT_LT(d.count, 150u) << name;
    // Rows 40 to 79 are 79 - 40 + 1 = 40 rows; a smaller count would mean that one inside the run
    // wasn't built.
    EXPECT_EQ(d.count, d.last - d.first + 1) << "a gap among the rows of " << name;
    const auto list = window->bounds_of(list_id);
    const auto top = window->bounds_of(name + "-" + std::to_string(d.first));
    const auto bottom = window->bounds_of(name + "-" + std::to_string(d.last));
    ASSERT_TRUE(list && top && bottom);
    // The run must start at or above the list's top edge, unless it starts with row 0, which may
    // have other rows over it. The next check is the same at the bottom edge, where the last of
    // the `total` rows may end early.
    EXPECT_TRUE(d.first == 0 || top->top() <= list->top()) << d.first;
    EXPECT_TRUE(d.last + 1 == total || bottom->bottom() >= list->bottom()) << d.last;
  }
  // A negative `dy` scrolls towards the end of the list. Drawing after each event lets the next
  // one act on the layout the last one left, as it would with a real wheel. The pointer stays at
  // the list's center as measured at the start.
  void wheel(const std::string& list_id, float dy, int times) {
    const gui::Point over = window->center_of(list_id);
    window->simulate_mouse_move(over);
    for (int i = 0; i < times; ++i) {
      window->window().dispatch_mouse(
          gui::ScrollWheelEvent{over, gui::ScrollDelta{gui::ScrollDelta::Pixels, {0, dy}}, {}});
      window->draw();
    }
  }
  const workspace::bottom_panel::BottomPanelState& panel() const {
    return workspace::bottom_panel::state(ws());
  }
  // Says that a diff has been loaded, not that it is the newest one. Tests that ask for a reload
  // wait for another `changes_fingerprint` instead, since the earlier diff can satisfy this at
  // once.
  bool changes_loaded() const { return panel().changes.kind == ChangesState::Kind::Loaded; }

  testing_git::GitSandbox box;
};

// The ids "problems-tab-N" count the problems panel's own tabs from 0: Problems is 0, Changes 1
// and History 3. The slide's `from` counts along the whole bar, where Terminal is 0 and the others
// follow, so Changes is 2 there.
TEST_F(ProblemsPanelTest, TabsOpenThePanelAndSwitchIt) {
  const fs::path repo = box.make_repo("project");
  box.write(repo / "a.txt", "one\n");
  box.commit_all(repo, "Start");
  // The second line is left uncommitted, so the diff is one file with one added line, which is
  // where the "+1" below comes from.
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
  // The highlight leaves Changes, which is tab 1 in the panel and position 2 on the bar once
  // Terminal is counted.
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
  // Hiding the panel doesn't reset its tab: the action opens it on History, the last one chosen
  // before the terminal came back.
  EXPECT_EQ(panel().problems_tab, BottomTab::History);
}

TEST_F(ProblemsPanelTest, AHistoryRowCutsALongAuthorWithAnEllipsis) {
  const fs::path repo = box.make_repo("project");
  // The name is set in the repository before the commit, so the commit carries it as its author.
  // It is long enough that the row has to cut it.
  box.git(repo, {"config", "user.name", "Seed 76cfff78 maintainer of the whole project"});
  box.write(repo / "a.txt", "one\n");
  box.commit_all(repo, "Start");
  start(repo);
  app->run_until_parked();
  act([](auto& o, auto& w, auto& cx) {
    workspace::bottom_panel::select_bottom_tab(o, BottomTab::History, w, cx);
  });
  ASSERT_TRUE(
      wait([&] { return workspace::history_panel::state(ws()).history.history != nullptr; }));
  settle();
  const auto list = window->bounds_of("history");
  ASSERT_TRUE(list);
  bool author = false;
  // The ellipsis takes three bytes in UTF-8, so the last three bytes are compared. The prefix is
  // tested first, and a text that passes it has at least nine bytes, which keeps `size() - 3` from
  // wrapping around on a short text.
  for (const std::string& t : view_test::texts_inside(window->window(), *list))
    author = author || (t.rfind("Seed 76cf", 0) == 0 && t.substr(t.size() - 3) == "…");
  EXPECT_TRUE(author);
  // Goes on after the first fault, so a failing run names all the texts in the list that don't
  // fit.
  for (const std::string& fault : test_support::text_faults(window->window(), *list))
    ADD_FAILURE() << fault;
}

TEST_F(ProblemsPanelTest, AWheelOverTheHistoryDrawsTheCommitsItScrolledTo) {
  const fs::path repo = box.make_repo("project");
  std::vector<std::string> commits;
  // The hashes are kept oldest first, so `commits.back()` is the newest commit, the row at the top
  // of the list. Sixty commits are more than the panel can show at once.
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
  // One plain draw, without settling: the first frame after the wheel must already stand at the
  // new position.
  window->draw();
  const auto newest = window->bounds_of("history-" + commits.back());
  const auto list = window->bounds_of("history");
  ASSERT_TRUE(list);
  // The newest row may be left out of the frame altogether or still be built just above the edge;
  // both mean that it has scrolled out of view.
  EXPECT_TRUE(!newest || newest->bottom() <= list->top()) << "the newest commit went up";
  // What is drawn under the pointer is what a click there selects.
  std::optional<std::string> under;
  // Commits that aren't drawn have no bounds and are passed over, so `under` ends up as the one
  // drawn row that holds the pointer. Comparing it with the selection catches a frame whose rows
  // and click targets disagree.
  for (const auto& hash : commits)
    if (auto b = window->bounds_of("history-" + hash); b && b->contains(over)) under = hash;
  ASSERT_TRUE(under);
  window->simulate_click(over);
  app->run_until_parked();
  EXPECT_EQ(workspace::history_panel::state(ws()).history.selected_commit, under);
}

TEST_F(ProblemsPanelTest, AnUnfoldedCommitBuildsOnlyTheFileRowsNearTheView) {
  const fs::path repo = box.make_repo("project");
  box.write(repo / "a.txt", "one\n");
  box.commit_all(repo, "Start");
  constexpr size_t kFiles = 2000;
  // The large commit sits between two small ones, so the list has rows of another kind above and
  // below the block of files, and the block's position has to be reckoned with them. The files are
  // empty because their number is what matters.
  for (size_t i = 0; i < kFiles; ++i) box.write(repo / "vendor" / (std::to_string(i) + ".c"), "");
  const std::string vendored = box.commit_all(repo, "Vendor");
  box.write(repo / "a.txt", "two\n");
  box.commit_all(repo, "Edit");
  start(repo);
  app->run_until_parked();
  act([](auto& o, auto& w, auto& cx) {
    workspace::bottom_panel::select_bottom_tab(o, BottomTab::History, w, cx);
  });
  ASSERT_TRUE(
      wait([&] { return workspace::history_panel::state(ws()).history.history != nullptr; }));
  click("history-" + vendored);
  // The commit's files load in the background after the click. A map entry alone isn't enough: its
  // value must be set too before the rows can be counted.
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
  // Four commits are Start, Vendor, Edit and Again. The list already holds three before the
  // refresh, so waiting for a non-null history would end too soon.
  ASSERT_TRUE(
      wait([&] { return workspace::history_panel::state(ws()).history.history->size() == 4; }));
  expect_rows_fill_the_view(rows, kFiles, "history");
  // The scroll offset stays while the content above grows by one row, so the view starts at the
  // same file or an earlier one. Equality is allowed because one row of movement need not change
  // which row is the first built.
  EXPECT_LE(rows_drawn(rows).first, before.first);

  // The block keeps its whole height: the wheel reaches the last file.
  wheel("history", -600, 80);
  expect_rows_fill_the_view(rows, kFiles, "history");
  EXPECT_TRUE(drawn(rows + "-" + std::to_string(kFiles - 1)));
}

TEST_F(ProblemsPanelTest, AnUnfoldedDiffBuildsOnlyTheRowsNearTheView) {
  const fs::path repo = box.make_repo("project");
  box.write(repo / "kept.txt", "a\n");
  box.commit_all(repo, "Start");
  // Builds `n` numbered lines starting at `from`. Neither file is ever committed, so the diff
  // shows each as added rows, one per line.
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
  // The second file is unfolded first, while its header is still near the top. Unfolding the first
  // one then pushes the second far below the view, where none of its rows may be built.
  click("diff-file-two.txt");
  click("diff-file-one.txt");
  expect_rows_fill_the_view("diff-row-one.txt", kRows, "problems-changes");
  EXPECT_EQ(rows_drawn("diff-row-two.txt").count, 0u);

  // Into the middle of the first file, then to the second: each shows the rows in view.
  wheel("problems-changes", -600, 10);
  expect_rows_fill_the_view("diff-row-one.txt", kRows, "problems-changes");
  EXPECT_FALSE(drawn("diff-row-one.txt-0"));
  // Together with the ten steps before, this makes 13,200 pixels, past the 700 rows of the first
  // file and into those of the second.
  wheel("problems-changes", -600, 12);
  expect_rows_fill_the_view("diff-row-two.txt", kRows, "problems-changes");
  EXPECT_EQ(rows_drawn("diff-row-one.txt").count, 0u);

  // Fewer rows in the first file move the second one up; the view is still filled.
  const RowsDrawn before = rows_drawn("diff-row-two.txt");
  const uint64_t first = panel().changes_fingerprint;
  // The first file drops from 700 rows to 300, so the second one moves up by 400 rows. With the
  // scroll offset unchanged, the view now falls on later rows of the second file, hence a greater
  // first index.
  box.write(repo / "one.txt", lines(0, 300));
  click("problems-refresh");
  // The diff shown before the refresh also counts as loaded; a new fingerprint is what tells that
  // the reload has arrived.
  ASSERT_TRUE(wait([&] { return panel().changes_fingerprint != first; }));
  expect_rows_fill_the_view("diff-row-two.txt", kRows, "problems-changes");
  EXPECT_GT(rows_drawn("diff-row-two.txt").first, before.first);

  // The row drawn under the pointer is the one a click there opens.
  const gui::Point over = window->center_of("problems-changes");
  const RowsDrawn after = rows_drawn("diff-row-two.txt");
  size_t row = SIZE_MAX;
  // The indices come from an unbroken run checked just above, so each of these rows has bounds and
  // the dereference holds.
  for (size_t n = after.first; n <= after.last; ++n)
    if (window->bounds_of("diff-row-two.txt-" + std::to_string(n))->contains(over)) row = n;
  ASSERT_NE(row, SIZE_MAX);
  window->simulate_click(over);
  app->run_until_parked();
  auto editor = ws().active_editor();
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor::path_of(editor->read(app->app()))->filename(), "two.txt");
  // For an untracked file the diff's row index equals the line index, both counted from 0, so the
  // cursor must stand on the very row that was under the pointer.
  EXPECT_EQ(editor::cursor_of(editor->read(app->app())).line, row);
}

TEST_F(ProblemsPanelTest, TheProblemsPanelTakesOverFromTheTerminalsHeight) {
  start(box.make_repo("project"));
  app->run_until_parked();
  act([](auto& o, auto& w, auto& cx) { workspace::terminal_panel::toggle_terminal(o, w, cx); });
  // Stops partway through the terminal's opening. The test moves the clock in small steps and
  // avoids `click`, `drawn` and `shows`, since the 300 ms they add would finish the animation.
  app->advance_clock(gui::milliseconds(60));
  const gui::Instant now = app->app().now();
  const float terminal = workspace::terminal_panel::terminal_open_amount(ws(), now);
  ASSERT_GT(terminal, 0.2f);
  ASSERT_LT(terminal, 1.0f);

  act([](auto& o, auto& w, auto& cx) { workspace::bottom_panel::toggle_bottom_panel(o, w, cx); });
  EXPECT_FALSE(ws().terminal_open);
  EXPECT_FALSE(ws().panel_transitions.terminal);
  ASSERT_TRUE(panel().problems_anim);
  // The new animation begins at the share of the height the terminal had reached at that moment.
  // Starting from 0 or from 1 would make the dock jump when one panel replaces the other.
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

TEST_F(ProblemsPanelTest, ChangesShowEachFileAndOpenItsLines) {
  const fs::path repo = box.make_repo("project");
  box.write(repo / "kept.txt", "a\nb\nc\n");
  box.write(repo / "gone.txt", "old\n");
  box.commit_all(repo, "Start");
  // The three files cover the three cases: kept.txt has one line replaced, gone.txt is deleted and
  // new.txt is untracked.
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
  // This is the count of new.txt alone. Over all the files the added lines are 7, because the
  // replaced line in kept.txt counts as one added and one removed.
  EXPECT_TRUE(shows("+6"));

  // Unfolded, an untracked file is all added rows numbered from 1; a row opens its line.
  click("diff-file-new.txt");
  ASSERT_TRUE(drawn("diff-row-new.txt-4"));
  click("diff-row-new.txt-4");
  auto editor = ws().active_editor();
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor::path_of(editor->read(app->app()))->filename(), "new.txt");
  EXPECT_EQ(editor::cursor_of(editor->read(app->app())).line, 4u);

  // A deleted file's rows are removals without a click.
  click("diff-file-gone.txt");
  ASSERT_TRUE(drawn("diff-row-gone.txt-0"));
  // There is no file left to open, so the click on a removed row must leave the number of tabs as
  // it was.
  const size_t tabs = ws().active()->tabs.size();
  click("diff-row-gone.txt-0");
  EXPECT_EQ(ws().active()->tabs.size(), tabs);

  // A reload keeps the unfolded files open; a change gives another fingerprint.
  box.write(repo / "kept.txt", "a\nB\nC\n");
  click("problems-refresh");
  ASSERT_TRUE(wait([&] { return panel().changes_fingerprint != first; }));
  EXPECT_TRUE(drawn("diff-row-new.txt-0"));
  // The unfolded files are remembered by their full path rather than by their place in the list,
  // so a reload that rebuilds the list can find them again.
  EXPECT_TRUE(panel().expanded_diff_files.count(repo / "new.txt"));
}

TEST_F(ProblemsPanelTest, ChangesBuildOnlyTheFilesNearTheView) {
  const fs::path repo = box.make_repo("project");
  box.write(repo / "kept.txt", "a\n");
  box.commit_all(repo, "Start");
  const auto name = [](int i) {
    std::string n = std::to_string(i);
    // Padding to three digits makes the order by name the order by number: without it "f_10" would
    // come before "f_2", and files 0 and 399 would not be the two ends of the list. The index must
    // stay below 1000, or `3 - n.size()` wraps around.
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
    // Looks up all 400 headers in one frame and adds 1 for each that has bounds. The limit of 100
    // leaves room for a margin around the view while still failing if the whole list is built.
    for (int i = 0; i < 400; ++i) n += window->bounds_of("diff-file-" + name(i)).has_value();
    return n;
  };
  EXPECT_TRUE(drawn("diff-file-" + name(0)));
  EXPECT_FALSE(drawn("diff-file-" + name(399)));
  EXPECT_LT(headers(), 100u);

  // The wheel brings the end of the list, and only that, into the frame.
  const gui::Point over = window->center_of("problems-changes");
  // Forty steps of 600 ask for 24,000 pixels, enough to come to the end of the 400 folded files.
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
  // Unfolds the last file but one, so the header that has to make room is the last one, directly
  // below the new row.
  click("diff-file-" + name(398));
  ASSERT_TRUE(drawn("diff-row-" + name(398) + "-0"));
  const auto after = window->bounds_of("diff-file-" + name(399));
  ASSERT_TRUE(after);
  // Equality is allowed, since the list may scroll or be clamped at its end; what must not happen
  // is that the header moves up over the rows.
  EXPECT_GE(after->top(), before.top());
}

TEST_F(ProblemsPanelTest, TabsTellAFolderOutsideGitAndNoProject) {
  // Started from the home folder, the first start opens no project.
  cwd.move_to(fs::path(std::getenv("HOME")));
  start();
  app->run_until_parked();
  act([](auto& o, auto& w, auto& cx) {
    workspace::bottom_panel::select_bottom_tab(o, BottomTab::Changes, w, cx);
  });
  EXPECT_TRUE(shows("Open a folder to see its changes"));
  EXPECT_EQ(panel().changes.kind, ChangesState::Kind::NotRepository);
  // With no project there is nothing to run git on, so the state is settled at once and no load
  // has been started. That is why the text above can be checked without waiting.
  EXPECT_FALSE(panel().changes_task.is_pending());

  const fs::path plain = dir / "plain";
  fs::create_directories(plain);
  start(plain);
  app->run_until_parked();
  act([](auto& o, auto& w, auto& cx) {
    workspace::bottom_panel::select_bottom_tab(o, BottomTab::Changes, w, cx);
  });
  // A plain folder does start a load, and its answer comes in the background. The wait takes any
  // outcome but Loading, and the text then tells which one it was.
  ASSERT_TRUE(wait([&] { return panel().changes.kind != ChangesState::Kind::Loading; }));
  EXPECT_TRUE(shows("This folder isn't a git repository"));
  click("problems-tab-0");
  EXPECT_TRUE(shows("No language server is running yet. Open a file to start checking."));
  click("problems-tab-3");
  // Outside git the history load still ends in a non-null history, so the same wait works here as
  // in a repository; the message is what tells the two apart.
  ASSERT_TRUE(
      wait([&] { return workspace::history_panel::state(ws()).history.history != nullptr; }));
  EXPECT_TRUE(shows("This folder isn't a git repository"));
}

// With clangd: the list follows the file's diagnostics as it is edited.
TEST_F(ProblemsPanelTest, TheProblemsListFollowsEdits) {
  const fs::path project = dir / "cpp";
  fs::create_directories(project / "src");
  const fs::path file = write("cpp/src/main.cpp", "int main() {\n  return missing_name;\n}\n");
  start(project);
  app->run_until_parked();
  auto tab = open(file);
  ASSERT_TRUE(tab);
  act([](auto& o, auto& w, auto& cx) { workspace::bottom_panel::toggle_bottom_panel(o, w, cx); });
  const auto groups = [&] { return workspace::problems::collect_problems(ws(), app->app()); };
  // The app's clock is moved on in each pass because work that waits on a timer wouldn't come due
  // by real time alone, while clangd itself answers in real time.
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
  // The reported position is counted from 0 and shown from 1: in the second line two spaces and
  // "return " take characters 0 to 8, so the name starts at character 9, shown as column 10.
  EXPECT_TRUE(shows("Ln 2, Col 10"));
  EXPECT_TRUE(shows("missing_name"));  // the marked part of the source line

  // Folding hides the rows; the fold outlives the problems.
  click("problem-file-src/main.cpp");
  EXPECT_FALSE(drawn("problem-src/main.cpp-0"));

  // The text changes in the editor and isn't saved, so the list can empty only if the server is
  // told of the edit itself and not just of the file on disk.
  tab->update(app->app(), [](editor::Editor& e, gui::Context<editor::Editor>& cx) {
    editor::replace_all_text(e, "int main() {\n  return 0;\n}\n", cx);
  });
  ASSERT_TRUE(wait([&] {
    app->advance_clock(gui::milliseconds(100));
    return groups().empty();
  }));
  EXPECT_TRUE(shows("No problems. Everything checks out."));
  // The folded state is kept by path, apart from the groups, so it is still there when the file
  // has no group left. Should problems return, the file is still marked as folded.
  EXPECT_TRUE(workspace::problems::state(ws()).collapsed_problem_files.count(file));
}

TEST_F(ProblemsPanelTest, AFilesProblemsGoToTheAssistantAsOneRequest) {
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
    // Waits for all three unknown names, so that the later count isn't taken from an incomplete
    // list.
    return !g.empty() && g[0].error_count >= 3;
  }));
  EXPECT_FALSE(ws().assistant_open);
  act([&](auto& o, auto& w, auto& cx) {
    workspace::problems::fix_problems_with_assistant(o, file, w, cx);
  });
  EXPECT_TRUE(ws().assistant_open);
  // The request is read back from the text of the assistant's composer.
  const std::string sent = workspace::assistant::state(ws())
                               .panel.read(app->app())
                               .composer.read(app->app())
                               .text()
                               .str();
  EXPECT_EQ(sent.rfind("Fix these problems the language server reports in main.cpp.", 0), 0u)
      << sent;
  // The heading's line and the blank line give two line breaks, and the problems below are joined
  // without one at the end: three problems give 2 + 2 = 4, which is 1 + 3.
  const size_t lines = size_t(std::count(sent.begin(), sent.end(), '\n'));
  const size_t problems =
      workspace::problems::collect_problems(ws(), app->app())[0].diagnostics.size();
  EXPECT_EQ(lines, 1 + problems);  // the blank line, then one line per problem
  // In the second line two spaces and "int a = " fill the first ten characters, so `x1` starts at
  // column 11 counted from 1.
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

// The Problems tab's list with diagnostics published by hand through the project's
// language server (the Python one, whose program need not be installed).
class ProblemsListTest : public ProblemsPanelTest {
 protected:
  // Starts on a project with `main.py` open, which gives it its server, and the problems
  // panel open unless `panel` is false.
  void start_python(bool panel = true) {
    project = dir / "py";
    write("py/main.py", "x = 1\n");
    start(project);
    app->run_until_parked();
    ASSERT_TRUE(open(project / "main.py"));
    // The open file is what brings its server into the registry. The loop keeps the last one
    // found, which is the right one as long as the project has a single server.
    for (const auto& s : workspace::servers::registry(ws()).servers()) server = s;
    ASSERT_TRUE(server);
    // Without this step the bottom panel has never been opened, which one test needs in order to
    // see what is drawn when its view doesn't exist.
    if (panel)
      act([](auto& o, auto& w, auto& cx) {
        workspace::bottom_panel::select_bottom_tab(o, BottomTab::Problems, w, cx);
      });
  }
  struct Published {
    std::string message;
    // Counted from 0, as the protocol does.
    uint32_t line = 0;
    bool related = false;
    // The protocol's scale: 1 is an error, 2 a warning, 3 information and 4 a hint. Tests that
    // don't say otherwise publish warnings.
    int severity = 2;
  };
  // Builds the message a server would send and hands it in. A publish carries a file's whole list
  // and replaces the one before, so an empty `list` clears the file.
  void publish(const fs::path& file, const std::vector<Published>& list) {
    // Made an array explicitly, so that an empty list is sent as `[]` and not as null.
    lsp::Json diagnostics = lsp::Json::array();
    for (const Published& p : list) {
      // The range covers characters 2 to 4, the end being exclusive. The tests' source lines are
      // mostly indented by two spaces, so the mark falls on the text behind the indent.
      lsp::Json d = {{"range",
                      {{"start", {{"line", p.line}, {"character", 2}}},
                       {"end", {{"line", p.line}, {"character", 5}}}}},
                     {"severity", p.severity},
                     {"message", p.message}};
      // The outermost braces make a list with a single object in it, since the protocol allows
      // several related places for one diagnostic.
      if (p.related)
        d["relatedInformation"] = {{{"location",
                                     {{"uri", "file://" + file.string()},
                                      {"range",
                                       {{"start", {{"line", 0}, {"character", 0}}},
                                        {"end", {{"line", 0}, {"character", 1}}}}}}},
                                    {"message", "defined here"}}};
      diagnostics.push_back(std::move(d));
    }
    lsp::Json message = {
        {"jsonrpc", "2.0"},
        {"method", "textDocument/publishDiagnostics"},
        {"params", {{"uri", "file://" + file.string()}, {"diagnostics", diagnostics}}}};
    deliver(lsp::transport::Incoming{message});
  }
  // Hands the item to the server's own handling and emits the event it yields, if there is one, so
  // that the views hear of it as from a live server. It then lets 100 ms pass but draws nothing;
  // the caller decides when the next frame comes.
  void deliver(lsp::transport::Incoming item) {
    server->update(app->app(), [&](lsp::LanguageServer& s, gui::Context<lsp::LanguageServer>& cx) {
      if (auto e = s.handle_message(std::move(item))) cx.emit(std::move(*e));
    });
    app->run_until_parked();
    app->advance_clock(gui::milliseconds(100));
  }
  std::optional<gui::Bounds> bounds(const std::string& id) {
    settle();
    return window->bounds_of(id);
  }

  fs::path project;
  std::optional<gui::Entity<lsp::LanguageServer>> server;
  // The Python server stays unstarted, whatever the machine has: the tests publish for it,
  // and a real one would publish and draw besides.
  test_support::OwnSearchPath search_path{dir / "bin"};
};

TEST_F(ProblemsListTest, OnlyTheRowsNearTheViewAreBuilt) {
  start_python();
  std::string text;
  for (int i = 0; i < 100; ++i) text += "  value = " + std::to_string(i) + "\n";
  std::vector<Published> list;
  // Problem `i` lies on line `i`, so the order by line is also the order of the row indices used
  // in the ids.
  for (uint32_t i = 0; i < 100; ++i) list.push_back({"unused value " + std::to_string(i), i});
  const auto name = [](int f) {
    return std::string("mod/f") + (f < 10 ? "0" : "") + std::to_string(f) + ".py";
  };
  // Thirty files with a hundred problems each give 3000 rows besides the headers. The file numbers
  // have two digits so that the order by name matches the order by number.
  for (int f = 0; f < 30; ++f) publish(write("py/" + name(f), text), list);

  EXPECT_TRUE(drawn("problem-file-" + name(0)));
  EXPECT_TRUE(drawn("problem-" + name(0) + "-0"));
  EXPECT_TRUE(shows("unused value 0"));
  // This header has the 500 problems of the five files before it above, far outside any margin
  // around the view.
  EXPECT_FALSE(drawn("problem-file-" + name(5)));
  EXPECT_FALSE(drawn("problem-" + name(29) + "-99"));

  // Scrolled to the very end, the last row sits at the bottom of the list: the heights
  // the rows out of view stand for add up to the rows' own.
  const gui::Point over = window->center_of("problems-list");
  // 200 steps of 2000 ask for 400,000 pixels, more than the list is high, so it ends up held at
  // its end.
  for (int i = 0; i < 200; ++i) {
    window->window().dispatch_mouse(
        gui::ScrollWheelEvent{over, gui::ScrollDelta{gui::ScrollDelta::Pixels, {0, -2000}}, {}});
    window->draw();
  }
  const auto last = bounds("problem-" + name(29) + "-99");
  const auto list_box = bounds("problems-list");
  ASSERT_TRUE(last && list_box);
  // If the height assumed for the rows left out differed from their real one, the end of the
  // scroll range would leave a gap under the last row or cut it off. One pixel is allowed for
  // rounding.
  EXPECT_NEAR(last->bottom(), list_box->bottom() - 4, 1.0);  // the list's bottom padding
  EXPECT_FALSE(drawn("problem-" + name(0) + "-0"));
  EXPECT_TRUE(shows("unused value 99"));

  // A row built after scrolling still opens its file at its line.
  click("problem-" + name(29) + "-99");
  const auto tab = ws().active_editor();
  ASSERT_TRUE(tab);
  // A wrong offset between the drawn rows and the groups behind them would open another file here.
  EXPECT_EQ(editor::path_of(tab->read(app->app())), project / name(29));
}

TEST_F(ProblemsListTest, RowsAreAsHighAsTheirKindSays) {
  start_python();
  // The second line is empty on purpose: a problem there has no source to show, so its row lacks
  // the snippet.
  const fs::path file = write("py/kinds.py", "  a = 1\n\n  b = 2\n  c = 3\n  d = 4\n");
  struct Case {
    const char* kind;
    Published published;
    bool snippet;
  };
  const Case cases[] = {
      {"title and snippet", {"one line", 0}, true},
      {"title on a blank line", {"no source", 1}, false},
      {"details", {"title\n  first detail\n\n  second detail", 2}, true},
      {"related", {"with a place", 3, true}, true},
      {"everything", {"title\ndetail", 4, true}, true},
  };
  std::vector<Published> list;
  for (const Case& c : cases) list.push_back(c.published);
  publish(file, list);
  const auto groups = workspace::problems::collect_problems(ws(), app->app());
  ASSERT_EQ(groups.size(), 1u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].kind);
    const auto row = bounds("problem-kinds.py-" + std::to_string(i));
    ASSERT_TRUE(row);
    const float rem = window->window().rem_size();
    // The list reserves room by the computed height without building the row, so the laid-out row
    // must agree with it. Half a pixel covers rounding; a larger difference would add up over a
    // long list.
    EXPECT_NEAR(
        row->size.height,
        workspace::problems::problem_row_height(groups[0].diagnostics[i], cases[i].snippet, rem),
        0.5);
  }
  const auto header = bounds("problem-file-kinds.py");
  ASSERT_TRUE(header);
  EXPECT_NEAR(header->size.height,
              workspace::problems::kProblemHeaderRems * window->window().rem_size(), 0.5);
}

// New diagnostics draw the bottom panel and the status bar anew; the window's content
// around them, which shows no problems, replays its last frame.
TEST_F(ProblemsListTest, NewDiagnosticsRedrawOnlyThePanelAndTheStatusBar) {
  start_python();
  const fs::path file = write("py/a.py", "a = 1\nb = 2\n");
  publish(file, {{"first problem", 0}});
  ASSERT_TRUE(shows("first problem"));
  // The counts below must start from a window at rest, or drawing left over from the first publish
  // would be put down to the second.
  settle();
  const gui::Window& w = window->window();
  const gui::EntityId content = workspace::overlay_state(ws()).content.id(),
                      bar = ws().status_view.id();
  // These counters tell how often a view has been built. A view that replays its last frame leaves
  // its counter where it was, which the painted result alone couldn't show.
  const uint64_t content_renders = w.renders_of(content), bar_renders = w.renders_of(bar);

  // The added problem is an error, so the status bar's counts change as well as the list.
  publish(file, {{"first problem", 0}, {"second problem", 1, false, 1}});
  EXPECT_TRUE(shows("second problem"));
  EXPECT_EQ(w.renders_of(content), content_renders);
  EXPECT_GT(w.renders_of(bar), bar_renders);
}

// A server publishes after every parse, mostly what it published before: each publish is
// an event, but one that repeats the last asks for no frame and draws no view anew.
TEST_F(ProblemsListTest, ARepeatedPublishIsAnEventThatDrawsNothing) {
  start_python();
  const fs::path file = write("py/a.py", "a = 1\nb = 2\n");
  // Goes through `receive` and leaves the emitting of the event to the server. Unlike `publish` it
  // neither advances the clock nor draws, so the test can ask right afterwards whether a frame was
  // requested.
  const auto through_the_server = [&](const std::string& message) {
    lsp::Json diagnostics = lsp::Json::array();
    diagnostics.push_back(
        {{"range",
          {{"start", {{"line", 0}, {"character", 2}}}, {"end", {{"line", 0}, {"character", 5}}}}},
         {"severity", 2},
         {"message", message}});
    lsp::Json item = {
        {"jsonrpc", "2.0"},
        {"method", "textDocument/publishDiagnostics"},
        {"params", {{"uri", "file://" + file.string()}, {"diagnostics", diagnostics}}}};
    server->update(app->app(), [&](lsp::LanguageServer& s, gui::Context<lsp::LanguageServer>& cx) {
      s.receive(lsp::transport::Incoming{item}, cx);
    });
    app->run_until_parked();
  };
  int events = 0;
  gui::Subscription counting = app->app().subscribe<lsp::ServerEvent>(
      *server, [&](auto, const lsp::ServerEvent& e, gui::App&) {
        // Other kinds of event and other files are left out, so the number is that of the
        // publishes for this file.
        if (e.kind == lsp::ServerEvent::Kind::DiagnosticsChanged && e.path == file) ++events;
        return true;
      });
  through_the_server("first problem");
  EXPECT_EQ(events, 1);
  ASSERT_TRUE(shows("first problem"));
  settle();
  const gui::Window& w = window->window();
  const gui::EntityId bar = ws().status_view.id(), panel = ws().bottom_view.id();
  const uint64_t bar_renders = w.renders_of(bar), panel_renders = w.renders_of(panel);

  through_the_server("first problem");
  EXPECT_EQ(events, 2);
  // Asked before anything is drawn, because the draw below would itself settle the request. That
  // draw then shows that even a frame asked for by someone else doesn't build the two views again.
  EXPECT_FALSE(w.needs_redraw());
  app->advance_clock(gui::milliseconds(100));
  window->draw();
  EXPECT_EQ(w.renders_of(bar), bar_renders);
  EXPECT_EQ(w.renders_of(panel), panel_renders);

  // The counterpart: a changed message does reach the panel, so the unchanged counters above
  // aren't just a sign that nothing arrives.
  through_the_server("second problem");
  EXPECT_EQ(events, 3);
  EXPECT_TRUE(shows("second problem"));
  EXPECT_GT(w.renders_of(panel), panel_renders);
}

// With the bottom panel never opened, new diagnostics draw the status bar's counts anew
// and nothing else.
TEST_F(ProblemsListTest, NewDiagnosticsWithoutThePanelRedrawOnlyTheStatusBar) {
  start_python(false);
  const fs::path file = write("py/a.py", "a = 1\nb = 2\n");
  settle();
  // The view is made when the panel first opens; here it doesn't exist yet, and the publish must
  // not bring it into being either.
  ASSERT_FALSE(ws().bottom_view);
  const gui::Window& w = window->window();
  const gui::EntityId content = workspace::overlay_state(ws()).content.id(),
                      bar = ws().status_view.id();
  const uint64_t content_renders = w.renders_of(content), bar_renders = w.renders_of(bar);

  publish(file, {{"first problem", 0}});
  settle();
  EXPECT_EQ(w.renders_of(content), content_renders);
  EXPECT_GT(w.renders_of(bar), bar_renders);
  EXPECT_FALSE(ws().bottom_view);
}

// The rows' heights are kept between frames; they follow a new zoom.
TEST_F(ProblemsListTest, KeptRowHeightsFollowTheZoom) {
  start_python();
  const fs::path file = write("py/kept.py", "  a = 1\n  b = 2\n");
  publish(file, {{"first", 0}, {"second", 1}});
  // Compares the laid-out rows with heights computed for the current rem size, so running it
  // before and after the zoom shows whether kept heights went stale. Both source lines have text,
  // hence the `true` for the snippet.
  const auto expect_heights = [&] {
    const auto groups = workspace::problems::collect_problems(ws(), app->app());
    ASSERT_EQ(groups.size(), 1u);
    const float rem = window->window().rem_size();
    for (size_t i = 0; i < 2; ++i) {
      const auto row = bounds("problem-kept.py-" + std::to_string(i));
      ASSERT_TRUE(row);
      EXPECT_NEAR(row->size.height,
                  workspace::problems::problem_row_height(groups[0].diagnostics[i], true, rem), 0.5)
          << "row " << i;
    }
  };
  expect_heights();
  window->window().set_rem_size(20);
  // Asks for a new frame after the size was set, without any change to the diagnostics: the kept
  // heights must be dropped because of the zoom alone.
  act([](auto&, auto&, auto& cx) { cx.notify(); });
  {
    SCOPED_TRACE("a new zoom");
    expect_heights();
  }
}

// The groups the list draws are kept between frames and rebuilt file by file; after
// every kind of change they are what gathering all the servers' diagnostics anew gives.
TEST_F(ProblemsListTest, KeptGroupsMatchAFreshGatheringAfterEveryChange) {
  start_python();
  const fs::path a = write("py/a.py", "  a = 1\n"), b = write("py/b.py", "  b = 1\n");
  const fs::path outside = write("elsewhere/c.py", "  c = 1\n");
  struct Step {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> files;  // in the list's order
  };
  // The steps build on one another and can't be reordered. Files with an error come first, then
  // the order is by path: in the sixth step a.py gains an error while b.py still has the one from
  // the second, so both are equal and a.py leads. When a.py is back to a warning, b.py leads
  // again.
  const Step steps[] = {
      {"warnings in two files",
       [&] {
         publish(b, {{"b warning", 0}});
         publish(a, {{"a warning", 0}, {"a second", 0}});
       },
       {"a.py", "b.py"}},
      {"an error puts its file first",
       [&] {
         publish(b, {{"b error", 0, false, 1}});
       },
       {"b.py", "a.py"}},
      {"hints alone are left out",
       [&] {
         publish(a, {{"a hint", 0, false, 4}});
       },
       {"b.py"}},
      {"a file outside the project is left out",
       [&] {
         publish(outside, {{"c", 0}});
       },
       {"b.py"}},
      {"a file comes back",
       [&] {
         publish(a, {{"a again", 0}});
       },
       {"b.py", "a.py"}},
      {"a longer list replaces a file's",
       [&] {
         publish(a, {{"a first", 0, true}, {"a second", 0}, {"a third", 0, true, 1}});
       },
       {"a.py", "b.py"}},
      {"a shorter list replaces a file's",
       [&] {
         publish(a, {{"a last", 0}});
       },
       {"b.py", "a.py"}},
      {"an empty publish drops a file", [&] { publish(b, {}); }, {"a.py"}},
      {"the server's end drops everything", [&] { deliver(lsp::transport::Incoming::end()); }, {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    // The kept groups are asked for once per step, so the rebuild has just that step's changes to
    // take in. The gathering after it starts from nothing and serves as the measure.
    const auto& kept = workspace::problems::problem_groups(ws(), app->app());
    const auto fresh = workspace::problems::collect_problems(ws(), app->app());
    std::vector<std::string> files;
    for (const auto& g : kept) files.push_back(g.display_path);
    // The comparison with the expected names is needed too: a mistake in order or filtering shared
    // by both ways of gathering would pass the checks below.
    EXPECT_EQ(files, step.files);
    ASSERT_EQ(kept.size(), fresh.size());
    for (size_t i = 0; i < kept.size(); ++i) {
      EXPECT_EQ(kept[i].path, fresh[i].path);
      EXPECT_EQ(kept[i].error_count, fresh[i].error_count);
      EXPECT_EQ(kept[i].diagnostics, fresh[i].diagnostics);
    }
  }
}

TEST(ProblemsListSpan, TakesTheLinesInAndNearTheView) {
  using workspace::problems::LineSpan;
  using workspace::problems::visible_span;
  const std::vector<float> heights = {10, 20, 30, 40, 50};  // tops 0, 10, 30, 60, 100
  struct Case {
    const char* what;
    // `beyond` widens the view by that much on both sides, so rows just outside it are taken in as
    // well.
    float offset, viewport, beyond;
    LineSpan span;
  };
  const Case cases[] = {
      {"all in view", 0, 500, 0, {0, 5, 0, 0}},
      {"the top", 0, 25, 0, {0, 2, 0, 120}},
      {"the middle", 35, 30, 0, {2, 4, 30, 50}},
      {"a line that ends at the view's top is out", 30, 10, 0, {2, 3, 30, 90}},
      {"with a margin", 35, 20, 10, {1, 4, 10, 50}},
      {"scrolled past the end", 400, 50, 0, {5, 5, 150, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(visible_span(heights, c.offset, c.viewport, c.beyond), c.span);
  }
  // With no lines there is nothing to take and no height to stand in for, whatever the view and
  // the margin.
  EXPECT_EQ(visible_span({}, 0, 100, 10), LineSpan{});
}

}  // namespace
