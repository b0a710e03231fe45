// SIGTERM and SIGHUP, as a logout or `kill` sends them: the program quits without asking
// about unsaved editors, having saved the session, and exits cleanly.
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "platform/termination.h"
#include "startup/termination.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "workspace/session.h"
#include "workspace/workspace_harness.h"

namespace fs = std::filesystem;

namespace {

const fs::path kProgram = fs::path(ORVANE_TEST_HELPERS_DIR).parent_path() / "orvane";

// Waits up to a minute for `name` to be written in `folder`; false when it was not.
bool written(int watch, const fs::path& folder, const std::string& name) {
  for (;;) {
    if (fs::exists(folder / name)) return true;
    pollfd ready{watch, POLLIN, 0};
    if (::poll(&ready, 1, 60'000) != 1) return false;
    alignas(inotify_event) char events[4096];
    if (::read(watch, events, sizeof events) <= 0) return false;
  }
}

}  // namespace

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
    options.env = {{"XDG_CONFIG_HOME", (dir / "config").string()},
                   {"XDG_DATA_HOME", (dir / "data").string()},
                   {"XDG_STATE_HOME", (dir / "state").string()},
                   {"HOME", dir.path().string()},
                   {"QT_QPA_PLATFORM", "offscreen"}};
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
