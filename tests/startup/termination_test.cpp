// SIGTERM and SIGHUP, as a logout or `kill` sends them: the program quits without asking
// about unsaved editors, having saved the session, and exits cleanly.
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "editor/facts.h"
#include "platform/process.h"
#include "platform/termination.h"
#include "startup/termination.h"
#include "support/real_program.h"
#include "support/sanitizer.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/virtual_display.h"
#include "workspace/facts.h"
#include "workspace/opening.h"
#include "workspace/project.h"
#include "workspace/recovery.h"
#include "workspace/session.h"
#include "workspace/workspace_harness.h"

namespace fs = std::filesystem;
using test_support::kProgram;
using test_support::on_path;
using test_support::program_env;
using test_support::start_display;
using test_support::written;
using test_support::xdotool;

namespace {

// Whether `child` prints a line holding `word` within a minute.
bool prints(const platform::Child& child, const std::string& word) {
  return test_support::shows_line(child.stdout_fd(), word);
}

// Reads and forgets what `child` printed so far.
void drain(const platform::Child& child) {
  char chunk[4096];
  for (;;) {
    pollfd ready{child.stdout_fd(), POLLIN, 0};
    if (::poll(&ready, 1, 0) != 1 || ::read(child.stdout_fd(), chunk, sizeof chunk) <= 0) return;
  }
}

}  // namespace

// The question about unsaved editors is open when SIGTERM comes, as at a logout: the
// text is kept and the program ends at once all the same.
TEST(Termination, SigtermEndsTheProgramWhileTheQuitQuestionIsOpen) {
  if (!on_path("xvfb-run") || !on_path("xdotool") || !on_path("xev"))
    GTEST_SKIP() << "needs xvfb-run, xdotool and xev";
  test_support::TempDir dir;
  const fs::path config = dir / "config" / "orvane-ide";
  fs::create_directories(config);
  fs::create_directories(dir / "project");
  test_support::write_all(dir / "project" / "a.txt", "one");
  const auto screen = start_display();
  ASSERT_TRUE(screen);
  const std::string& display = screen->display;
  const std::string& authority = screen->authority;
  // Watching the maps from before the program starts: a watcher started just before the
  // key may not be listening yet when the question's window is mapped.
  platform::SpawnOptions watch_maps;
  watch_maps.argv = {"xev", "-root", "-event", "substructure"};
  watch_maps.env = {{"DISPLAY", display}, {"XAUTHORITY", authority}};
  auto maps = platform::spawn(watch_maps);
  ASSERT_TRUE(maps.ok()) << maps.message();
  const int watch = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, config.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO), 0);

  platform::SpawnOptions options;
  options.argv = {kProgram.string(), (dir / "project" / "a.txt").string()};
  options.env = program_env(dir, screen.get());
  options.cwd = dir / "project";
  options.discard_output = true;
  auto program = platform::spawn(options);
  ASSERT_TRUE(program.ok()) << program.message();
  ASSERT_TRUE(written(watch, config, "session.json"));
  ASSERT_TRUE(xdotool(*screen, {"mousemove", "600", "400"}));
  ASSERT_TRUE(xdotool(*screen, {"type", "--delay", "30", "unsaved "}));
  fs::remove(config / "session.json");
  ASSERT_TRUE(xdotool(*screen, {"key", "ctrl+plus"}));
  ASSERT_TRUE(written(watch, config, "session.json"));
  ::close(watch);
  // The question's window is mapped: the next window the X server maps after the key.
  drain(*maps);
  ASSERT_TRUE(xdotool(*screen, {"key", "ctrl+q"}));
  ASSERT_TRUE(prints(*maps, "MapNotify")) << "no question was shown";
  maps->kill_group();
  maps->wait();

  ASSERT_EQ(::kill(program->pid(), SIGTERM), 0);
  const auto status = program->wait_for(std::chrono::seconds(10));
  EXPECT_TRUE(status) << "still running with the question open";
  if (!status) program->kill_group();
  const fs::path recovery = config / "recovery";
  ASSERT_TRUE(fs::is_directory(recovery));
  std::vector<fs::path> kept(fs::directory_iterator(recovery), {});
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(test_support::read_all(kept[0] / "a.txt"), "unsaved one");
  EXPECT_EQ(test_support::read_all(dir / "project" / "a.txt"), "one");
}

TEST(Termination, SigtermAndSighupSaveTheSessionAndExitCleanly) {
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(::sigabbrev_np(signal));
    test_support::TempDir dir;
    const fs::path config = dir / "config" / "orvane-ide";
    fs::create_directories(config);
    fs::create_directories(dir / "project");
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, config.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO), 0);

    platform::SpawnOptions options;
    options.argv = {kProgram.string(), (dir / "project").string()};
    options.env = program_env(dir, nullptr);
    options.cwd = dir / "project";  // the working folder is a project too
    options.discard_output = true;
    auto program = platform::spawn(options);
    ASSERT_TRUE(program.ok()) << program.message();
    // The first pass of the session loop, 2 s after the start: the program has settled.
    ASSERT_TRUE(written(watch, config, "session.json"));
    ::close(watch);
    ASSERT_EQ(::kill(program->pid(), signal), 0);

    const auto status = program->wait_for(std::chrono::seconds(60));
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(status->success()) << status->describe();
    test_support::ScopedEnv env("XDG_CONFIG_HOME", (dir / "config").string());
    const workspace::Session session = workspace::Session::load();
    ASSERT_EQ(session.projects.size(), 1u);
    EXPECT_EQ(session.projects[0].root, fs::canonical(dir / "project"));
  }
}

// A recovery index that is a FIFO, or a link to /dev/zero, in the folder a start reads:
// the window shows, takes keys (a zoom reaches the session) and quits at Ctrl+Q.
TEST(Termination, ARecoveryIndexThatIsAFifoOrADeviceLinkHoldsUpNoStart) {
  if (!on_path("xvfb-run") || !on_path("xdotool")) GTEST_SKIP() << "needs xvfb-run and xdotool";
  const auto screen = start_display();
  ASSERT_TRUE(screen);
  for (const bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "a FIFO" : "a link to /dev/zero");
    test_support::TempDir dir;
    const fs::path config = dir / "config" / "orvane-ide";
    const fs::path kept = config / "recovery" / "2026-01-01-000000";
    fs::create_directories(kept);
    fs::create_directories(dir / "project");
    test_support::write_all(kept / ".unreported", "");
    if (fifo) {
      ASSERT_EQ(::mkfifo((kept / "kept.txt").c_str(), 0600), 0);
    } else {
      fs::create_symlink("/dev/zero", kept / "kept.txt");
    }
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, config.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO), 0);
    platform::SpawnOptions options;
    options.argv = {kProgram.string(), (dir / "project").string()};
    options.env = program_env(dir, screen.get());
    options.cwd = dir / "project";
    options.discard_output = true;
    auto program = platform::spawn(options);
    ASSERT_TRUE(program.ok()) << program.message();
    const bool settled = written(watch, config, "session.json");
    bool zoomed = false;
    if (settled) {
      fs::remove(config / "session.json");
      zoomed = xdotool(*screen, {"mousemove", "600", "400"}) &&
               xdotool(*screen, {"key", "ctrl+plus"}) && written(watch, config, "session.json");
    }
    ::close(watch);
    if (zoomed) EXPECT_TRUE(xdotool(*screen, {"key", "ctrl+q"}));
    const auto status = zoomed ? program->wait_for(std::chrono::seconds(60)) : std::nullopt;
    if (!status) {
      program->kill_group();
      program->wait();
    }
    EXPECT_TRUE(settled) << "the start never settled";
    EXPECT_TRUE(zoomed) << "the window took no key";
    ASSERT_TRUE(status) << "still running after Ctrl+Q";
    EXPECT_TRUE(status->success()) << status->describe();
  }
}

// Typed into the real program on a virtual X display, as a user would, then ended by
// SIGTERM: the text is in the recovery folder, the user's file is untouched, and the next
// start names the folder.
TEST(Termination, SigtermKeepsTheUnsavedTextOfTheRealProgram) {
  if (!on_path("xvfb-run") || !on_path("xdotool")) GTEST_SKIP() << "needs xvfb-run and xdotool";
  test_support::TempDir dir;
  const fs::path config = dir / "config" / "orvane-ide";
  fs::create_directories(config);
  fs::create_directories(dir / "project");
  test_support::write_all(dir / "project" / "a.txt", "one");
  const auto screen = start_display();
  ASSERT_TRUE(screen);
  const std::string& display = screen->display;
  const std::string& authority = screen->authority;
  const std::vector<std::pair<std::string, std::string>> env = {
      {"XDG_CONFIG_HOME", (dir / "config").string()},
      {"XDG_DATA_HOME", (dir / "data").string()},
      {"XDG_STATE_HOME", (dir / "state").string()},
      {"HOME", dir.path().string()}};
  const int watch = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, config.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO), 0);

  platform::SpawnOptions options;
  options.argv = {kProgram.string(), (dir / "project" / "a.txt").string()};
  options.env = env;
  options.env.push_back({"DISPLAY", display});
  options.env.push_back({"XAUTHORITY", authority});
  options.env.push_back({"QT_QPA_PLATFORM", "xcb"});
  options.cwd = dir / "project";
  options.discard_output = true;
  auto program = platform::spawn(options);
  ASSERT_TRUE(program.ok()) << program.message();
  ASSERT_TRUE(written(watch, config, "session.json"));
  ASSERT_TRUE(xdotool(*screen, {"mousemove", "600", "400"}));
  ASSERT_TRUE(xdotool(*screen, {"type", "--delay", "30", "unsaved "}));
  ASSERT_TRUE(xdotool(*screen, {"key", "ctrl+n"}));
  ASSERT_TRUE(xdotool(*screen, {"type", "--delay", "30", "a draft"}));
  // Keys are handled in order: once the zoom that follows the text reaches the session,
  // the text is in the editors.
  fs::remove(config / "session.json");
  ASSERT_TRUE(xdotool(*screen, {"key", "ctrl+plus"}));
  ASSERT_TRUE(written(watch, config, "session.json"));
  ASSERT_EQ(::kill(program->pid(), SIGTERM), 0);
  const auto status = program->wait_for(std::chrono::seconds(60));
  ASSERT_TRUE(status) << "still running";
  EXPECT_TRUE(status->success()) << status->describe();

  const fs::path recovery = config / "recovery";
  ASSERT_TRUE(fs::is_directory(recovery));
  std::vector<fs::path> kept(fs::directory_iterator(recovery), {});
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(fs::status(kept[0]).permissions(), fs::perms::owner_all);
  EXPECT_EQ(test_support::read_all(kept[0] / "a.txt"), "unsaved one");
  EXPECT_EQ(test_support::read_all(kept[0] / "Untitled.txt"), "a draft");
  EXPECT_EQ(fs::status(kept[0] / "a.txt").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(test_support::read_all(dir / "project" / "a.txt"), "one");
  EXPECT_TRUE(fs::exists(kept[0] / ".unreported"));

  // The next start names the folder: it is no longer unreported.
  fs::remove(config / "session.json");
  options.argv = {kProgram.string(), (dir / "project").string()};
  auto again = platform::spawn(options);
  ASSERT_TRUE(again.ok()) << again.message();
  ASSERT_TRUE(written(watch, config, "session.json"));
  ::close(watch);
  EXPECT_FALSE(fs::exists(kept[0] / ".unreported"));
  EXPECT_EQ(test_support::read_all(dir / "project" / "a.txt"), "one");
  ASSERT_EQ(::kill(again->pid(), SIGTERM), 0);
  EXPECT_TRUE(again->wait_for(std::chrono::seconds(60)));
}

// The real program typed into, then ended by a fatal error (a fault, an abort): the crash
// handler keeps the unsaved text in the recovery folder, as SIGTERM would, after its
// record, and the next start names the folder.
TEST(Termination, AFatalErrorKeepsTheUnsavedTextOfTheRealProgram) {
  if (test_support::kSanitized) GTEST_SKIP() << "the sanitizer reports the fault its own way";
  if (!on_path("xvfb-run") || !on_path("xdotool")) GTEST_SKIP() << "needs xvfb-run and xdotool";
  const auto screen = start_display();
  ASSERT_TRUE(screen);
  for (const int signal : {SIGSEGV, SIGABRT}) {
    SCOPED_TRACE(::sigabbrev_np(signal));
    test_support::TempDir dir;
    const fs::path config = dir / "config" / "orvane-ide";
    fs::create_directories(config);
    fs::create_directories(dir / "project");
    test_support::write_all(dir / "project" / "a.txt", "one");
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, config.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO), 0);
    platform::SpawnOptions options;
    options.argv = {kProgram.string(), (dir / "project" / "a.txt").string()};
    options.env = program_env(dir, screen.get());
    options.cwd = dir / "project";
    options.discard_output = true;
    auto program = platform::spawn(options);
    ASSERT_TRUE(program.ok()) << program.message();
    ASSERT_TRUE(written(watch, config, "session.json"));
    ASSERT_TRUE(xdotool(*screen, {"mousemove", "600", "400"}));
    ASSERT_TRUE(xdotool(*screen, {"type", "--delay", "30", "unsaved "}));
    fs::remove(config / "session.json");
    ASSERT_TRUE(xdotool(*screen, {"key", "ctrl+plus"}));
    ASSERT_TRUE(written(watch, config, "session.json"));
    ::close(watch);
    ASSERT_EQ(::kill(program->pid(), signal), 0);
    const auto status = program->wait_for(std::chrono::seconds(60));
    ASSERT_TRUE(status) << "still running";
    EXPECT_FALSE(status->success()) << status->describe();
    EXPECT_TRUE(fs::exists(dir / "state" / "orvane" / "crash.log"));

    const fs::path recovery = config / "recovery";
    ASSERT_TRUE(fs::is_directory(recovery));
    std::vector<fs::path> kept(fs::directory_iterator(recovery), {});
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(test_support::read_all(kept[0] / "a.txt"), "unsaved one");
    EXPECT_TRUE(fs::exists(kept[0] / ".unreported"));
    EXPECT_EQ(test_support::read_all(dir / "project" / "a.txt"), "one");
    test_support::ScopedEnv env("XDG_CONFIG_HOME", (dir / "config").string());
    const std::optional<std::string> report = workspace::take_recovery_report(recovery);
    ASSERT_TRUE(report);
    EXPECT_EQ(*report,
              "Unsaved changes of 1 file were kept in \u201c" + kept[0].string() + "\u201d.");
  }
}

// A UI thread stuck for good (in a window system that never answers, say) cannot run the
// quit: once the grace has passed the process keeps the unsaved text and ends by the signal.
TEST(Termination, AStuckUiThreadStillEndsAtTheSignalWithTheTextKept) {
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(::sigabbrev_np(signal));
    test_support::TempDir dir;
    platform::SpawnOptions options;
    options.argv = {std::string(ORVANE_TEST_HELPERS_DIR) + "/stuck_ui_child",
                    (dir / "recovery").string()};
    auto child = platform::spawn(options);
    ASSERT_TRUE(child.ok()) << child.message();
    ASSERT_TRUE(prints(*child, "stuck"));
    ASSERT_EQ(::kill(child->pid(), signal), 0);
    const auto status = child->wait_for(std::chrono::seconds(60));
    if (!status) child->kill_group();
    ASSERT_TRUE(status) << "still running";
    EXPECT_EQ(status->signal, signal) << status->describe();
    std::vector<fs::path> kept(fs::directory_iterator(dir / "recovery"), {});
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(test_support::read_all(kept[0] / "a.txt"), "unsaved one");
  }
}

using TerminationInWorkspace = workspace_test::WorkspaceTest;

TEST_F(TerminationInWorkspace, ASignalQuitsWithoutAskingAndTheSessionIsSaved) {
  const fs::path file = write("project/a.txt", "one");
  start(dir / "project");
  const auto tab = open(file);
  ASSERT_TRUE(tab);
  type_into(*tab, "unsaved ");
  startup::quit_on_termination_signals(app->app());
  ASSERT_EQ(::raise(SIGTERM), 0);
  // The signal reaches the UI thread through the thread that waits on the handler's pipe.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!platform().quit_called && std::chrono::steady_clock::now() < deadline) {
    app->app().foreground().wait_for_work(deadline);
    app->run_until_parked();
  }
  platform::release_termination_signals();
  EXPECT_TRUE(platform().quit_called);
  EXPECT_TRUE(platform().prompts.empty()) << "nobody is there to answer a question";
  const workspace::Session session = workspace::Session::load();
  ASSERT_EQ(session.projects.size(), 1u);
  ASSERT_EQ(session.projects[0].files.size(), 1u);
  EXPECT_EQ(session.projects[0].files[0].path, file);
  EXPECT_EQ(read(file), "one") << "an unsaved editor stays unsaved";
}

// What the signal's quit kept of each unsaved editor: "kept.txt" and the files it names.
TEST_F(TerminationInWorkspace, UnsavedTextGoesToTheRecoveryFolderAndTheNextStartSaysWhere) {
  const fs::path file = write("project/a.txt", "one");
  write("project/b.txt", "two");
  start(dir / "project");
  const auto tab = open(file);
  ASSERT_TRUE(tab);
  ASSERT_TRUE(open(dir / "project" / "b.txt"));  // unedited: nothing to keep
  type_into(*tab, "unsaved ");
  act([&](workspace::Orvane& o, gui::Window& w, workspace_test::Cx& cx) {
    workspace::new_file(o, w, cx);
  });
  type_into(*active(ws())->active(), "a draft");
  // As the answer to the signal quits.
  app->app().set_global(workspace::EndedBySignal{SIGTERM});
  app->app().quit();
  app->run_until_parked();

  const fs::path recovery = config() / "recovery";
  ASSERT_TRUE(fs::is_directory(recovery));
  std::vector<fs::path> kept(fs::directory_iterator(recovery), {});
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(fs::status(kept[0]).permissions(), fs::perms::owner_all);
  EXPECT_EQ(read(kept[0] / "a.txt"), "unsaved one");
  EXPECT_EQ(read(kept[0] / "Untitled.txt"), "a draft");
  // Each line: the name, the text's size and checksum, and where it came from.
  const std::string index = read(kept[0] / "kept.txt");
  const size_t line_end = index.find('\n');
  ASSERT_NE(line_end, std::string::npos) << index;
  const std::string first = index.substr(0, line_end + 1), second = index.substr(line_end + 1);
  EXPECT_TRUE(first.starts_with("a.txt\t11\t")) << first;
  EXPECT_TRUE(first.ends_with("\t" + file.string() + "\n")) << first;
  EXPECT_EQ(first.size(), std::string("a.txt\t11\t\t\n").size() + 16 + file.string().size());
  EXPECT_TRUE(second.starts_with("Untitled.txt\t7\t")) << second;
  EXPECT_TRUE(second.ends_with("\tuntitled\n")) << second;
  for (const char* name : {"a.txt", "Untitled.txt", "kept.txt"})
    EXPECT_EQ(fs::status(kept[0] / name).permissions(),
              fs::perms::owner_read | fs::perms::owner_write)
        << name;
  EXPECT_EQ(read(file), "one") << "nothing is written over the user's file";

  // The next start says where the text went, once, and opens the file as it is on disk.
  start(dir / "project");
  ASSERT_EQ(platform().prompts.size(), 1u);
  const gui::PromptRequest said = answer(0);
  EXPECT_EQ(said.detail,
            "Unsaved changes of 2 files were kept in \u201c" + kept[0].string() + "\u201d.");
  const auto reopened = open(file);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(editor::buffer_of(reopened->read(app->app())).text(), "one");
  start(dir / "project");
  EXPECT_TRUE(platform().prompts.empty()) << "said once";
}

// Where no question can be shown (no thread could start for the toolkit's dialogs), the
// window's close keeps the unsaved text as a signal's quit does and closes, rather than
// waiting for an answer that never comes.
TEST_F(TerminationInWorkspace, AWindowThatCannotAskClosesWithTheUnsavedTextKept) {
  const fs::path file = write("project/a.txt", "one");
  start(dir / "project");
  const auto tab = open(file);
  ASSERT_TRUE(tab);
  type_into(*tab, "unsaved ");
  platform().prompts_shown = false;
  window->window().request_close();
  app->run_until_parked();
  EXPECT_TRUE(platform().prompts.empty());
  EXPECT_TRUE(platform().quit_called);
  const fs::path recovery = config() / "recovery";
  ASSERT_TRUE(fs::is_directory(recovery));
  std::vector<fs::path> kept(fs::directory_iterator(recovery), {});
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(read(kept[0] / "a.txt"), "unsaved one");
  EXPECT_EQ(read(file), "one");
}
