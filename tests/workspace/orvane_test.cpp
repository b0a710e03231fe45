// The root view as a whole: a workspace used and quit, then started again with the same
// projects, tabs, cursors, folders, zoom and flags; the start-up path and first start;
// the open rules with their dialogs; closing tabs and quitting with unsaved changes;
// and the session loop's writes on the manual clock.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "editor/editor.h"
#include "editor/inline_edit.h"
#include "support/own_search_path.h"
#include "workspace/assistant/panel.h"
#include "workspace/assistant/state.h"
#include "workspace/dialogs.h"
#include "workspace/opening.h"
#include "workspace/orvane.h"
#include "workspace/orvane_overlays.h"
#include "workspace/orvane_projects.h"
#include "workspace/problems/fix.h"
#include "workspace/problems/list.h"
#include "workspace/project_list.h"
#include "workspace/recovery.h"
#include "workspace/servers/lsp_install.h"
#include "workspace/servers/state.h"
#include "workspace/session.h"
#include "workspace/side_panel.h"
#include "workspace/tabs/root.h"
#include "workspace/workspace_harness.h"

namespace {

using namespace workspace_test;
using workspace::SplitDirection;

std::string lines(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += "line " + std::to_string(i) + "\n";
  return s;
}

// Two projects are listed and "a" carries the star, which makes it the active one at the start.
// The test changes one thing after another, quits through the window's close request, and then
// checks the second start against what the first one left.
TEST_F(WorkspaceTest, ASessionComesBackAfterQuittingAndStartingAgain) {
  const fs::path a1 = write("a/one.txt", lines(10)), a2 = write("a/two.txt", "two\n");
  const fs::path a3 = write("a/three.txt", "three\n"), a4 = write("a/four.txt", "four\n");
  const fs::path b1 = write("b/main.txt", lines(5));
  fs::create_directories(dir / "a" / "src");
  write_projects("* " + (dir / "a").string() + "\n" + (dir / "b").string() + "\n");
  start();
  ASSERT_EQ(ws().projects.size(), 2u);
  ASSERT_EQ(ws().active_project, 0u);

  auto one = open(a1);
  ASSERT_TRUE(one);
  // Row 3, column 2 is the cursor that the second start must bring back for this tab.
  one->update(app->app(), [](editor::Editor& e, gui::Context<editor::Editor>& cx) {
    select_in_line(e, 3, 2, 0, cx);
  });
  auto two = open(a2);
  EXPECT_EQ(open(a1), one);  // an open path activates its tab
  // The layout exists only while the project is split: joining the panes clears it again.
  act([](auto& o, auto& w, auto& cx) {
    workspace::tabs::split_active(o, SplitDirection::Right, w, cx);
  });
  ASSERT_TRUE(active(ws())->layout);
  act([](auto& o, auto& w, auto& cx) { workspace::tabs::join_panes(o, w, cx); });
  EXPECT_FALSE(active(ws())->layout);

  // Closing: unmodified at once; modified after the question, each answer as it says.
  act([&](auto& o, auto& w, auto& cx) { workspace::tabs::close_tab(o, *two, w, cx); });
  EXPECT_TRUE(platform().prompts.empty());
  auto three = open(a3);
  type_into(*three, "x");
  act([&](auto& o, auto& w, auto& cx) { workspace::tabs::close_tab(o, *three, w, cx); });
  // Answer 2 is "Cancel": the tab stays, so "one" and "three" are still open.
  const gui::PromptRequest asked = answer(2);
  EXPECT_EQ(asked.message, "Save changes to \u201cthree.txt\u201d?");
  EXPECT_EQ(asked.detail, "Your changes will be lost if you don't save them.");
  EXPECT_EQ(asked.buttons, (std::vector<std::string>{"Save", "Don't Save", "Cancel"}));
  EXPECT_EQ(active(ws())->tabs.size(), 2u);
  // The cancelled close left the editor modified, so closing it again asks again. Answer 1, "Don't
  // Save", then leaves the file on disk as it was.
  act([&](auto& o, auto& w, auto& cx) { workspace::tabs::close_tab(o, *three, w, cx); });
  answer(1);
  EXPECT_EQ(read(a3), "three\n");
  auto four = open(a4);
  type_into(*four, "y");
  act([&](auto& o, auto& w, auto& cx) { workspace::tabs::close_tab(o, *four, w, cx); });
  // Answer 0 saves before the tab goes. The text was typed at the start of the file, so "four"
  // becomes "yfour".
  answer(0);
  EXPECT_EQ(read(a4), "yfour\n");
  EXPECT_EQ(tab_names(*active(ws())), std::vector<std::string>{"one.txt"});

  // Each of these values differs from what the first start had, so the checks after the restart
  // cannot pass by default. Setting the index alone is not enough: the activation and the saved
  // list follow it, as they do for a click.
  act([&](auto& o, auto& w, auto& cx) {
    o.projects[0].expanded.insert(dir / "a" / "src");
    o.active_project = 1;  // as a click on the project's row does
    activate_project(o, w, cx);
    save_project_list(o);
    change_zoom(o, 10, false, w, cx);
    workspace::toggle_workspace(o, cx);
    o.assistant_open = true;
  });
  auto main = open(b1);
  type_into(*main, "z");

  // Quitting asks about the modified editor; "Save All" saves it and closes.
  window->window().request_close();
  // "one.txt" was only moved through, not edited, so "main.txt" is the modified file here.
  const gui::PromptRequest quit = answer(0);
  EXPECT_EQ(quit.buttons, (std::vector<std::string>{"Save All", "Don't Save", "Cancel"}));
  EXPECT_TRUE(app->app().windows().empty());
  EXPECT_TRUE(platform().quit_called);
  EXPECT_EQ(read(b1), "z" + lines(5));

  // Nothing is written between the quit and this start, so what comes back was on disk when the
  // window closed.
  start();
  ASSERT_EQ(ws().projects.size(), 2u);
  EXPECT_EQ(ws().active_project, 1u);
  EXPECT_EQ(tab_names(ws().projects[0]), std::vector<std::string>{"one.txt"});
  EXPECT_EQ(tab_names(ws().projects[1]), std::vector<std::string>{"main.txt"});
  // The tab belongs to the project that is not active, and its cursor is restored all the same.
  const editor::Editor& restored = ws().projects[0].tabs[0].read(app->app());
  EXPECT_EQ(restored.cursor, (text::BufferPos{3, 2}));
  EXPECT_EQ(ws().projects[1].active(), ws().projects[1].tabs[0]);
  EXPECT_EQ(ws().projects[0].expanded, workspace::FolderSet{dir / "a" / "src"});
  EXPECT_EQ(ws().zoom_percent, 110);
  // The text unit follows the zoom: 16 at 100 percent, so 110 percent gives 16 * 1.1 = 17.6.
  EXPECT_FLOAT_EQ(window->window().rem_size(), 17.6f);
  EXPECT_FALSE(ws().workspace_open);
  EXPECT_TRUE(ws().assistant_open);
  // The active project's editor has the focus.
  EXPECT_TRUE(active_editor(ws())->read(app->app()).focus_handle.is_focused(window->window()));
}

// Asks to close the window three times, giving another answer each time. The state carries over
// from one request to the next, so the order of the answers is part of the test.
TEST_F(WorkspaceTest, QuittingWithUnsavedChangesWaitsForTheAnswer) {
  const fs::path file = write("p/notes.txt", "keep\n");
  write_projects((dir / "p").string() + "\n");
  start();
  auto tab = open(file);
  type_into(*tab, "new ");
  // A new file has no path yet, but its typed text counts as the second of the "2 files" in the
  // question.
  act([&](auto& o, auto& w, auto& cx) { workspace::new_file(o, w, cx); });
  type_into(*active_editor(ws()), "draft");

  window->window().request_close();
  const gui::PromptRequest q = answer(2);  // Cancel
  EXPECT_EQ(q.message, "Save changes to 2 files before closing?");
  // After "Cancel" the window is still there and both editors keep their changes.
  EXPECT_EQ(app->app().windows().size(), 1u);
  EXPECT_EQ(modified_editors(ws(), app->app()).size(), 2u);

  // "Save All" with an untitled editor: the named file is saved, the untitled one gets
  // its save dialog, and the window stays open.
  window->window().request_close();
  answer(0);
  EXPECT_EQ(read(file), "new keep\n");
  // The dialog for the untitled editor is left unanswered, so the quit has no way to finish and
  // the draft is still modified at the next request.
  EXPECT_EQ(platform().save_prompts.size(), 1u);
  EXPECT_EQ(app->app().windows().size(), 1u);

  window->window().request_close();
  answer(1);  // Don't Save
  EXPECT_TRUE(app->app().windows().empty());
  // Dropping the draft does not cost the session: its file is there after the quit.
  EXPECT_TRUE(fs::exists(config() / "session.json"));
}

// Closing must not go on when one of the saves it waits for fails, or the typed text would be lost
// with the window.
TEST_F(WorkspaceTest, AFailedSaveDuringSaveAllStopsTheQuit) {
  const fs::path file = write("p/sub/notes.txt", "keep\n");
  write_projects((dir / "p").string() + "\n");
  start();
  auto tab = open(file);
  type_into(*tab, "x");
  // With the folder gone after the file was opened, the save has nowhere to write.
  fs::remove_all(dir / "p" / "sub");
  window->window().request_close();
  answer(0);
  ASSERT_EQ(platform().prompts.size(), 1u);  // the save's own error
  EXPECT_EQ(platform().prompts.front().request.level, gui::PromptLevel::Critical);
  EXPECT_EQ(app->app().windows().size(), 1u);
  // The failed save leaves the editor marked as modified, so a later close would ask about it
  // again.
  EXPECT_TRUE(is_modified(tab->read(app->app())));
}

// One row of the table below: the file's name, its bytes, and the sentence it is refused with.
struct OpenRule {
  const char* name;
  std::string content;
  // No value means that the file opens in a tab and no dialog appears.
  std::optional<std::string> refusal;
};

TEST_F(WorkspaceTest, OpenRefusesWhatIsNotTextWithItsSentence) {
  // The two NUL files stand on either side of a limit of 8000 bytes. Here the NUL is at index
  // 8000, the 8001st byte, and the file still opens as text.
  std::string nul_late(8001, 'a');
  nul_late[8000] = '\0';
  std::string nul_early(8000, 'a');
  // Index 7999 is the last of the first 8000 bytes, so this NUL is found and the file counts as
  // binary.
  nul_early[7999] = '\0';
  // 8388608 is 8 * 1024 * 1024, the largest size that opens. One byte more, as in "over.txt", is
  // refused.
  std::string limit(8388608, 'x');
  // A newline at index 99, 199 and so on cuts the text into lines of 99 characters, so the editor
  // doesn't get one line of 8 MB.
  for (size_t i = 99; i < limit.size(); i += 100) limit[i] = '\n';
  // The lone byte E9 would begin a sequence of three bytes in UTF-8, and the text ends after it,
  // so it is not valid. An empty file is valid text and opens.
  const OpenRule rules[] = {
      {"limit.txt", limit, std::nullopt},
      {"over.txt", limit + "x", "The file is larger than 8 MB."},
      {"early.bin", nul_early, "The file looks like a binary file."},
      {"late.txt", nul_late, std::nullopt},
      {"latin1.txt", "caf\xE9", "The file isn't valid UTF-8 text."},
      {"empty.txt", "", std::nullopt},
  };
  write_projects((dir / "p").string() + "\n");
  fs::create_directories(dir / "p");
  start();
  for (const OpenRule& r : rules) {
    SCOPED_TRACE(r.name);
    // The tabs of earlier rows stay open, so the count is compared with the one before this row.
    const size_t tabs = active(ws())->tabs.size();
    auto tab = open(write(std::string("p/") + r.name, r.content));
    EXPECT_EQ(tab.has_value(), !r.refusal);
    EXPECT_EQ(active(ws())->tabs.size(), tabs + (r.refusal ? 0 : 1));
    if (!r.refusal) continue;
    ASSERT_EQ(platform().prompts.size(), 1u);
    const auto& req = platform().prompts.front().request;
    EXPECT_EQ(req.level, gui::PromptLevel::Warning);
    EXPECT_EQ(req.message, std::string("Can't open \u201c") + r.name + "\u201d");
    EXPECT_EQ(req.detail, *r.refusal);
    EXPECT_EQ(req.buttons, std::vector<std::string>{"OK"});
    // A refused row leaves its dialog unanswered. Clearing it lets the next row expect exactly
    // one.
    platform().prompts.clear();
  }
  // The detail says what went wrong without naming the file again: the system's words
  // for a missing file; folders, pipes and devices are refused without being read.
  ASSERT_EQ(::mkfifo((dir / "p" / "pipe").c_str(), 0600), 0);
  // A pipe without a writer would block the reader and "/dev/zero" never ends, so an attempt to
  // read either would hang the test instead of failing it.
  const std::pair<fs::path, std::string> failures[] = {
      {dir / "p" / "gone.txt", "No such file or directory"},
      {dir / "p", "It is not a regular file."},
      {dir / "p" / "pipe", "It is not a regular file."},
      {fs::path("/dev/zero"), "It is not a regular file."},
  };
  for (const auto& [odd, detail] : failures) {
    EXPECT_FALSE(open(odd)) << odd;
    ASSERT_EQ(platform().prompts.size(), 1u) << odd;
    // The title names just the last part of the path: "p" for the folder and "zero" for the
    // device.
    EXPECT_EQ(platform().prompts.front().request.message,
              "Can't open \u201c" + odd.filename().string() + "\u201d");
    EXPECT_EQ(platform().prompts.front().request.detail, detail) << odd;
    platform().prompts.clear();
  }
  // Images go to the image panel.
  EXPECT_FALSE(open(write("p/logo.PNG", "png")));
  // The ending is matched whatever its case, and the content does not decide: three letters of
  // text are enough to reach the panel. No tab is made, so open returns nothing.
  EXPECT_TRUE(ws().image_open);
  ASSERT_TRUE(ws().image_view);
  EXPECT_EQ(ws().image_view->name, "logo.PNG");
  EXPECT_EQ(ws().image_view->generation, 1u);
}

TEST_F(WorkspaceTest, TheStartPathOpensInTheDeepestProjectOrAddsItsFolder) {
  const fs::path inner_file = write("outer/inner/x.txt", "x\n");
  const fs::path outer_file = write("outer/y.txt", "y\n");
  const fs::path lone = write("lone/z.txt", "z\n");
  // The star is on "outer". A start path overrides it, as the first case shows.
  write_projects("* " + (dir / "outer").string() + "\n" + (dir / "outer" / "inner").string() +
                 "\n");
  // The file lies inside both projects. The deeper root wins, so "inner" at index 1 is activated.
  start(inner_file);
  EXPECT_EQ(ws().active_project, 1u);
  EXPECT_EQ(tab_names(ws().projects[1]), std::vector<std::string>{"x.txt"});
  // This file lies in "outer" but not in "inner", so the choice falls back to the first project.
  start(outer_file);
  EXPECT_EQ(ws().active_project, 0u);
  EXPECT_EQ(tab_names(ws().projects[0]), std::vector<std::string>{"y.txt"});
  // No project holds this file, so its folder becomes a new one after the two that were there.
  start(lone);
  ASSERT_EQ(ws().projects.size(), 3u);
  EXPECT_EQ(ws().active_project, 2u);
  // The root of an added folder has its links resolved, so the expected path must be made
  // canonical too.
  EXPECT_EQ(ws().projects[2].root, fs::canonical(dir / "lone"));
  EXPECT_EQ(tab_names(ws().projects[2]), std::vector<std::string>{"z.txt"});
  // A folder that is a project already is only activated; a missing path is ignored.
  start(dir / "outer");
  EXPECT_EQ(ws().projects.size(), 3u);
  EXPECT_EQ(ws().active_project, 0u);
  // The missing path raises no dialog either, unlike the loop of links in the next test.
  start(dir / "nowhere.txt");
  EXPECT_TRUE(platform().prompts.empty());
}

// A path that is there but leads nowhere, a loop of links, is not opened, and the window
// says why rather than showing nothing of it.
TEST_F(WorkspaceTest, ACommandLinePathThatIsALoopOfLinksIsSaid) {
  // The link points to itself, so following it fails with the system's error for too many links,
  // and the text of that error ends the message.
  fs::create_symlink(dir / "loop", dir / "loop");
  start(dir / "loop");
  ASSERT_EQ(platform().prompts.size(), 1u);
  EXPECT_EQ(
      platform().prompts[0].request.message,
      "Can't open \u201c" + (dir / "loop").string() + "\u201d: Too many levels of symbolic links.");
  // The failed path adds no project, and the working folder, which is the home folder here,
  // doesn't become one in its place.
  EXPECT_TRUE(ws().projects.empty());
}

// A first start is one without a list of projects on disk. Three of them run here, with the
// working folder at home, at the root, and in an ordinary folder.
TEST_F(WorkspaceTest, AFirstStartTakesTheWorkingFolderUnlessItIsTheRootOrHome) {
  start();  // the working folder is the home folder
  EXPECT_TRUE(ws().projects.empty());
  EXPECT_FALSE(ws().active_project);
  // The list is taken away so that the next start is a first one again. Removing a file that isn't
  // there is no error for this call.
  fs::remove(config() / "projects.txt");
  cwd.move_to("/");
  start();
  EXPECT_TRUE(ws().projects.empty());
  fs::remove(config() / "projects.txt");
  fs::create_directories(dir / "work");
  cwd.move_to(dir / "work");
  start();
  ASSERT_EQ(ws().projects.size(), 1u);
  EXPECT_EQ(ws().active_project, 0u);
  // The project taken from the working folder is saved at once, with its links resolved and the
  // star of the active project.
  EXPECT_EQ(read(config() / "projects.txt"), "* " + fs::canonical(dir / "work").string() + "\n");
}

// The path is relative to the working folder, but the project is made from the folder that holds
// the file: "work/tsproj", not "work".
TEST_F(WorkspaceTest, ARelativeCommandLineFileOpensInItsOwnFolderAtAFirstStart) {
  write("work/tsproj/hello.cpp", "int main() {}\n");
  cwd.move_to(dir / "work");
  start(fs::path("tsproj/hello.cpp"));
  const fs::path tsproj = fs::canonical(dir / "work" / "tsproj");
  ASSERT_EQ(ws().projects.size(), 1u);
  EXPECT_EQ(ws().projects[0].root, tsproj);
  EXPECT_EQ(tab_names(ws().projects[0]), std::vector<std::string>{"hello.cpp"});
  EXPECT_EQ(read(config() / "projects.txt"), "* " + tsproj.string() + "\n");

  // With the working folder a project already, the deepest project holding the file wins.
  write_projects(fs::canonical(dir / "work").string() + "\n" + tsproj.string() + "\n");
  // Both "work" and "work/tsproj" hold the file. The second is the deeper one, so index 1 is
  // active.
  start(fs::path("tsproj/hello.cpp"));
  ASSERT_EQ(ws().projects.size(), 2u);
  EXPECT_EQ(ws().active_project, 1u);
  EXPECT_EQ(tab_names(ws().projects[1]), std::vector<std::string>{"hello.cpp"});
  write_projects(fs::canonical(dir / "work").string() + "\n");
  // The dots must be resolved before the path is compared with the roots: it comes down to
  // "tsproj/hello.cpp" inside "work", so no project is added.
  start(fs::path("./tsproj/../tsproj/hello.cpp"));
  ASSERT_EQ(ws().projects.size(), 1u);
  EXPECT_EQ(tab_names(ws().projects[0]), std::vector<std::string>{"hello.cpp"});
}

// The session is written by hand with values that can't be taken as they stand. Each is brought
// into range or dropped, and the rest of the session still applies.
TEST_F(WorkspaceTest, TheSavedZoomIsClampedAndUnreadableFilesAreSkipped) {
  const fs::path good = write("p/good.txt", "g\n");
  // The length is given because the first byte is a NUL, which would otherwise end the string at
  // once.
  const fs::path binary = write("p/data.bin", std::string("\0\1", 2));
  write_projects((dir / "p").string() + "\n");
  struct Case {
    int saved;
    int zoom;
    float rem;
  };
  // The zoom is held between 50 and 200 percent: 30 becomes 50 and 250 becomes 200, while 125
  // stays. The text unit is 16 times the zoom, so 125 percent gives 20.
  for (const Case& c : {Case{30, 50, 8}, Case{250, 200, 32}, Case{125, 125, 20}}) {
    // Three files are listed: a good one, a binary one and a missing one. The active file is the
    // binary one and the unfolded folder doesn't exist.
    std::ofstream(config() / "session.json", std::ios::trunc)
        << R"({"zoom": )" << c.saved << R"(, "projects": [{"root": ")" << (dir / "p").string()
        << R"(", "files": [{"path": ")" << good.string() << R"("}, {"path": ")" << binary.string()
        << R"("}, {"path": ")" << (dir / "p" / "gone.txt").string() << R"("}], "active_file": ")"
        << binary.string() << R"(", "expanded": [")" << (dir / "p" / "gone").string() << R"("]}]})";
    start();
    EXPECT_EQ(ws().zoom_percent, c.zoom);
    EXPECT_FLOAT_EQ(window->window().rem_size(), c.rem);
    EXPECT_EQ(tab_names(ws().projects[0]), std::vector<std::string>{"good.txt"});
    // The file that was to be active is skipped, so the activation falls to the one tab that is
    // left.
    EXPECT_EQ(ws().projects[0].active_tab, 0u);
    EXPECT_TRUE(ws().projects[0].expanded.empty());
    // Opening the binary file by hand would show a dialog. Restoring a session skips it without
    // one.
    EXPECT_TRUE(platform().prompts.empty());
  }
  // The last case left the zoom at 125, and three steps of 10 give 155.
  act([](auto& o, auto& w, auto& cx) {
    for (int i = 0; i < 3; ++i) workspace::change_zoom(o, 10, false, w, cx);
  });
  EXPECT_EQ(ws().zoom_percent, 155);
  // Ten steps down give 55. The eleventh would give 45 and stops at 50, where the remaining steps
  // change nothing.
  act([](auto& o, auto& w, auto& cx) {
    for (int i = 0; i < 20; ++i) workspace::change_zoom(o, -10, false, w, cx);
  });
  EXPECT_EQ(ws().zoom_percent, 50);
}

TEST_F(WorkspaceTest, TheSessionLoopWritesOnlyWhenTheSnapshotChanged) {
  const fs::path file = write("p/a.txt", lines(4));
  write_projects((dir / "p").string() + "\n");
  // The broken text must not be lost: it is moved aside under another name when the first new
  // session is written, and not already at the start.
  std::ofstream(config() / "session.json") << "[1, 2";  // does not parse
  start();
  auto tab = open(file);
  const fs::path session = config() / "session.json";
  EXPECT_FALSE(fs::exists(config() / "session.json.invalid"));
  app->advance_clock(workspace::kSessionSaveInterval);
  ASSERT_TRUE(fs::exists(session));
  EXPECT_EQ(read(config() / "session.json.invalid"), "[1, 2");
  EXPECT_NE(read(session).find("a.txt"), std::string::npos);

  // Taking the file away makes a write visible: it can only come back if the loop writes again.
  fs::remove(session);
  app->advance_clock(workspace::kSessionSaveInterval * 3);
  EXPECT_FALSE(fs::exists(session));  // nothing changed, nothing written

  // Moving the cursor is enough to change the snapshot, as the cursor's row is part of it.
  tab->update(app->app(), [](editor::Editor& e, gui::Context<editor::Editor>& cx) {
    select_in_line(e, 2, 1, 0, cx);
  });
  app->advance_clock(workspace::kSessionSaveInterval);
  ASSERT_TRUE(fs::exists(session));
  EXPECT_NE(read(session).find("\"row\": 2"), std::string::npos);
}

// Follows the texts held for a fatal error through typing, a quick second key, a cursor move and a
// save. They are pairs of a file's path and its whole text.
TEST_F(WorkspaceTest, AFatalErrorKeepsTheLastTypedTextAndNothingOnceSaved) {
  using Kept = std::vector<std::pair<std::string, std::string>>;
  const fs::path file = write("p/a.txt", "one\n");
  write_projects((dir / "p").string() + "\n");
  start();
  auto tab = open(file);
  ASSERT_TRUE(tab);
  // An open file without changes has nothing to keep, since its text is on disk.
  app->advance_clock(std::chrono::seconds(1));
  EXPECT_EQ(workspace::fatal_keep_texts(), Kept{});

  type_into(*tab, "x");
  // The first key after a pause needs no time on the clock: its text is kept as soon as the
  // pending work has run.
  app->app().run_until_parked();
  EXPECT_EQ(workspace::fatal_keep_texts(), (Kept{{file.string(), "xone\n"}}));
  // A key soon after waits for the pace, then is kept.
  app->advance_clock(std::chrono::milliseconds(50));
  type_into(*tab, "y");
  // 50 ms lie between the first text being kept and the second key. The 400 ms here are enough for
  // the pace to let the newer text through.
  app->advance_clock(std::chrono::milliseconds(400));
  EXPECT_EQ(workspace::fatal_keep_texts(), (Kept{{file.string(), "xyone\n"}}));
  // The caret's blinks and a move leave the text as it was kept.
  tab->update(app->app(), [](editor::Editor& e, gui::Context<editor::Editor>& cx) {
    select_in_line(e, 0, 1, 0, cx);
  });
  app->advance_clock(std::chrono::seconds(2));
  EXPECT_EQ(workspace::fatal_keep_texts(), (Kept{{file.string(), "xyone\n"}}));

  // Saved, the text at the same revision is no longer the fatal error's to keep, at once
  // and not only at the session loop's next turn.
  tab->update(app->app(), [](editor::Editor& e, auto& ecx) { editor::save_and_report(e, ecx); });
  app->app().run_until_parked();
  // The file must hold the text before the empty list means anything: otherwise the only copy
  // would be gone.
  ASSERT_EQ(read(file), "xyone\n");
  EXPECT_EQ(workspace::fatal_keep_texts(), Kept{});
}

// The question is asked about the project at index 0 and answered after another one was activated,
// so the answer must not act on whichever project is active by then.
TEST_F(WorkspaceTest, RemovingAProjectAsksAndActsOnThatProject) {
  write("a/x.txt", "x\n");
  fs::create_directories(dir / "b");
  fs::create_directories(dir / "c");
  // The star starts "c" as the active project, so the test first has to switch to "a".
  write_projects((dir / "a").string() + "\n" + (dir / "b").string() + "\n* " +
                 (dir / "c").string() + "\n");
  start();
  act([&](auto& o, auto& w, auto& cx) {
    o.active_project = 0;
    workspace::activate_project(o, w, cx);
  });
  auto x = open(dir / "a" / "x.txt");
  type_into(*x, "!");
  act([](auto& o, auto& w, auto& cx) { workspace::confirm_remove_project(o, 0, w, cx); });
  // Another project becomes active before the answer: the question still removes "a".
  act([](auto& o, auto& w, auto& cx) {
    o.active_project = 2;
    workspace::activate_project(o, w, cx);
  });
  const gui::PromptRequest q = answer(0);
  EXPECT_EQ(q.message, "Remove \u201ca\u201d from the sidebar?");
  EXPECT_EQ(
      q.detail,
      "1 open file(s) have unsaved changes that will be lost. The folder itself stays on disk.");
  ASSERT_EQ(ws().projects.size(), 2u);
  EXPECT_EQ(ws().projects[0].root, dir / "b");
  // "c" was at index 2. With "a" gone it is at index 1, and the active index has to move with it
  // to keep naming the same project.
  EXPECT_EQ(ws().active_project, 1u);  // "c" moved up
  EXPECT_EQ(read(config() / "projects.txt"),
            (dir / "b").string() + "\n* " + (dir / "c").string() + "\n");
  // With no unsaved files the sentence about lost changes gives way to the plain one, and the last
  // argument adds the sentence about terminal sessions.
  EXPECT_EQ(workspace::remove_question("c", 0, true).detail,
            "The folder and its files stay on disk. Its terminal sessions will also close.");
}

TEST_F(WorkspaceTest, TabsCycleAndCloseByTheIndexRules) {
  write_projects((dir / "p").string() + "\n");
  for (const char* n : {"a.txt", "b.txt", "c.txt"}) write(std::string("p/") + n, n);
  start();
  // Each opened file becomes the active tab, so index 2 is active after the loop.
  for (const char* n : {"a.txt", "b.txt", "c.txt"}) open(dir / "p" / n);
  act([](auto& o, auto& w, auto& cx) { workspace::tabs::cycle_tab(o, 1, w, cx); });
  EXPECT_EQ(active(ws())->active_tab, 0u);  // wrapped past the last
  // Going back from index 0 wraps to the last tab, index 2.
  act([](auto& o, auto& w, auto& cx) { workspace::tabs::cycle_tab(o, -1, w, cx); });
  EXPECT_EQ(active(ws())->active_tab, 2u);
  act([](auto& o, auto& w, auto& cx) { workspace::tabs::activate_tab(o, 1, w, cx); });
  // The active tab in the middle is closed. "c.txt" slides into index 1 and is active there.
  act([](auto& o, auto& w, auto& cx) { workspace::close_editor(o, active(o)->tabs[1], w, cx); });
  EXPECT_EQ(tab_names(*active(ws())), (std::vector<std::string>{"a.txt", "c.txt"}));
  EXPECT_EQ(active(ws())->active_tab, 1u);
  // A tab to the left of the active one is closed, so the active index drops from 1 to 0 and
  // "c.txt" stays active.
  act([](auto& o, auto& w, auto& cx) { workspace::close_editor(o, active(o)->tabs[0], w, cx); });
  EXPECT_EQ(active(ws())->active_tab, 0u);
  // With the last tab gone there is no active index, the focus falls back to the root view, and no
  // subscription to a closed editor is left behind.
  act([](auto& o, auto& w, auto& cx) { workspace::close_editor(o, active(o)->tabs[0], w, cx); });
  EXPECT_FALSE(active(ws())->active_tab);
  EXPECT_TRUE(ws().focus.is_focused(window->window()));
  EXPECT_TRUE(ws().editor_subscriptions.empty());
}

// What the assistant asks of the workspace: a picture it shows opens the image panel
// with the decoded pixels, and a file it moved to the trash closes its tab.
TEST_F(WorkspaceTest, TheAssistantShowsImagesAndItsTrashedFilesLeaveTheirTabs) {
  write("p/gone.txt", "x\n");
  write_projects((dir / "p").string() + "\n");
  start();
  ASSERT_TRUE(open(dir / "p" / "gone.txt"));
  // 3 by 2 pixels at four bytes each make the 24 bytes.
  auto pixels =
      std::make_shared<gui::ImageData>(gui::ImageData{3, 2, std::vector<uint8_t>(24, 255)});
  // Sends the event out from the panel itself, so it takes the subscription through which the
  // workspace hears the panel, and no handler is called directly.
  auto emit = [&](workspace::assistant::AssistantEvent event) {
    act([&](auto& o, auto&, auto& cx) {
      workspace::assistant::state(o).panel.update(
          cx.app(),
          [&](workspace::assistant::AssistantPanel&, auto& pcx) { pcx.emit(std::move(event)); });
    });
  };
  using E = workspace::assistant::AssistantEvent;
  emit(E{E::ShowImage{{"shot.png", pixels, {}}}});
  ASSERT_TRUE(ws().image_view.has_value());
  EXPECT_TRUE(ws().image_open);
  // The pointers are compared: the panel shows the very pixels that were sent, without a copy.
  EXPECT_EQ(ws().image_view->pixels, pixels);
  EXPECT_EQ(ws().image_view->name, "shot.png");
  EXPECT_EQ(ws().image_view->pixel_size, std::pair(3u, 2u));
  EXPECT_EQ(ws().image_view->generation, ws().image_generation);
  window->draw();  // the panel paints the in-memory picture without a file

  // The file is still on disk when the event goes out. Handling the event both takes it away and
  // closes its tab.
  emit(E{E::TrashPath{dir / "p" / "gone.txt"}});
  EXPECT_FALSE(fs::exists(dir / "p" / "gone.txt"));
  EXPECT_TRUE(ws().projects[0].tabs.empty());
}

// "Fix" on a problem opens its file and starts the editor's own inline edit of the item
// around it with the problem's request; the assistant is not asked.
TEST_F(WorkspaceTest, FixingAProblemStartsAnInlineEditInItsFile) {
  write("p/main.cpp", "int f() {\n  return x;\n}\n");
  write_projects((dir / "p").string() + "\n");
  start();
  lsp::Diagnostic d;
  d.range = {{1, {9}}, {1, {10}}};
  d.message = "use of undeclared identifier 'x'";
  act([&](auto& o, auto& w, auto& cx) {
    workspace::problems::fix_diagnostic_in_editor(o, dir / "p" / "main.cpp", d, w, cx);
  });
  ASSERT_FALSE(ws().projects[0].tabs.empty());
  const editor::Editor& e = ws().projects[0].tabs[0].read(app->app());
  ASSERT_TRUE(*e.inline_edit);
  EXPECT_EQ((*e.inline_edit)->prompt_input.read(app->app()).text().str(),
            workspace::problems::diagnostic_fix_prompt(d));
  // The selection grows from the one character to the whole function: from the start of row 0 to
  // the start of row 3, just past the line with the closing brace.
  EXPECT_EQ(selection_start(e), (text::BufferPos{0, 0}));
  EXPECT_EQ(selection_end(e), (text::BufferPos{3, 0}));
  EXPECT_FALSE(ws().assistant_open);
}

// Opening a file does not wait for its server's program to be looked up (the search path
// may wait on a slow login shell); a missing program is offered once that lookup is back.
TEST_F(WorkspaceTest, OpeningAFileLeavesTheServerLookupToTheBackgroundAndOffersAMissingOne) {
  // The search path is replaced by a folder in which this test puts no server, so the result
  // doesn't depend on what the machine has installed.
  const test_support::OwnSearchPath search_path(dir / "bin");
  const fs::path file = write("py/a.py", "x = 1\n");
  write_projects((dir / "py").string() + "\n");
  start();
  // Both values start as the opposite of what is expected. A failed ASSERT in the lambda below
  // leaves just the lambda, and the checks after it then fail as well.
  bool launching = false;
  bool offered_at_once = true;
  // The state is read inside the same update that opens the file, before the background work gets
  // a turn. Reading it afterwards could not tell a lookup in the background from one that was
  // waited for.
  root.update(app->app(), [&](workspace::Orvane& o, Cx& cx) {
    auto tab = workspace::open_path(o, file, window->window(), cx);
    ASSERT_TRUE(tab && tab->read(cx.app()).lsp_document);
    launching = tab->read(cx.app()).lsp_document->server.read(cx.app()).launching();
    offered_at_once =
        workspace::servers::state(o).installs.read(cx.app()).install_toast.has_value();
  });
  EXPECT_TRUE(launching);
  EXPECT_FALSE(offered_at_once);
  // Lets the lookup finish and its result come back, which is when the offer appears.
  app->run_until_parked();
  const auto& toast = workspace::servers::state(ws()).installs.read(app->app()).install_toast;
  ASSERT_TRUE(toast);
  EXPECT_EQ(toast->offer.key(), "python");
}

}  // namespace
