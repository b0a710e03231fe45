#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "gui/app.h"
#include "settings/settings.h"
#include "terminal/terminal.h"

using namespace terminal;
using namespace std::chrono_literals;

namespace {

ShellCommand test_shell(std::string program, std::vector<std::string> args) {
  ShellCommand c;
  c.program = std::move(program);
  c.args = std::move(args);
  c.cwd = "/tmp";
  c.env = {{"PS1", "$ "}, {"HISTFILE", "/dev/null"}, {"TERM", "xterm-256color"}};
  return c;
}

ShellCommand test_bash() {
  return test_shell("/bin/bash", {"--norc", "--noprofile"});
}

// The application on the manual clock, with a way to let a real shell catch up.
struct TerminalApp : testing::Test {
  gui::App app;
  TerminalApp() { app.use_manual_clock(); }

  gui::Entity<Terminal> create(ShellCommand command) {
    return app.create<Terminal>(
        [&](gui::Context<Terminal>& cx) { return Terminal(std::move(command), cx); });
  }
  const Terminal& read(const gui::Entity<Terminal>& t) { return t.read(app); }
  void write(const gui::Entity<Terminal>& t, std::string bytes) {
    t.update(app, [&](Terminal& term, gui::Context<Terminal>&) { term.write_input(bytes); });
  }

  // Runs queued work and the 8 ms batch delay, waiting for the shell's real events in
  // between, until `done` holds.
  template <class Pred>
  bool run_until(Pred done) {
    auto deadline = std::chrono::steady_clock::now() + 20s;
    for (;;) {
      app.run_until_parked();
      if (done()) return true;
      app.advance_clock(8ms);
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      app.foreground().wait_for_work(std::chrono::steady_clock::now() + 50ms);
    }
  }
  bool screen_has(const gui::Entity<Terminal>& t, std::string_view text) {
    return read(t).screen().contents().find(text) != std::string::npos;
  }
};

// Blocks until process `pid` has ended (it is not our child, so no waiting on it).
bool ends_within(pid_t pid, std::chrono::milliseconds limit) {
  int fd = int(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return true;  // already gone
  pollfd p{fd, POLLIN, 0};
  int r = ::poll(&p, 1, int(limit.count()));
  ::close(fd);
  return r == 1;
}

}  // namespace

TEST_F(TerminalApp, RealShellsRunPrintfAndExit) {
  for (const ShellCommand& shell : {test_bash(), test_shell("/bin/sh", {})}) {
    auto t = create(shell);
    EXPECT_EQ(read(t).status(), "Starting shell…");
    ASSERT_TRUE(run_until([&] { return read(t).status() == "Shell"; })) << shell.program;
    write(t, "printf 'made-%s\\n' here\r");
    ASSERT_TRUE(run_until([&] { return screen_has(t, "made-here"); }))
        << shell.program << "\n"
        << read(t).screen().contents();
    write(t, "exit 3\r");
    ASSERT_TRUE(run_until([&] { return read(t).exited(); })) << shell.program;
    EXPECT_EQ(read(t).status(), "Exited with code 3 · restart to open a shell") << shell.program;
    EXPECT_FALSE(read(t).has_backend());
  }
}

TEST_F(TerminalApp, InputBeforeTheShellRunsIsHeld) {
  auto t = create(test_bash());
  write(t, "echo B$((20+3))E; exit\r");
  EXPECT_EQ(read(t).pending_input(), "echo B$((20+3))E; exit\r");
  ASSERT_TRUE(run_until([&] { return read(t).exited(); }));
  EXPECT_TRUE(screen_has(t, "B23E"));
  EXPECT_EQ(read(t).status(), "Success · restart to open a shell");
}

TEST_F(TerminalApp, MissingShellShowsTheStartError) {
  auto t = create(test_shell("/nonexistent/orvane-shell", {}));
  ASSERT_TRUE(run_until([&] { return read(t).exited(); }));
  EXPECT_EQ(read(t).status(), "Couldn't start the shell");
  EXPECT_EQ(read(t).screen().row_text(1), "Couldn't start the terminal: Couldn't start the shell");
}

TEST_F(TerminalApp, OutputWaitsEightMillisecondsToBatch) {
  auto t = create(test_shell("/bin/sh", {"-c", "printf ready; read x"}));
  ASSERT_TRUE(run_until([&] { return read(t).has_backend(); }));
  // Once the first event has come the task waits on its 8 ms timer, the earliest one.
  auto waiting_to_batch = [&] {
    auto next = app.foreground().next_deadline();
    return next && *next - app.now() <= 8ms;
  };
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!waiting_to_batch() && std::chrono::steady_clock::now() < deadline) {
    app.foreground().wait_for_work(std::chrono::steady_clock::now() + 50ms);
    app.foreground().run_ready();
  }
  ASSERT_TRUE(waiting_to_batch());
  EXPECT_FALSE(screen_has(t, "ready"));
  app.advance_clock(7ms);
  EXPECT_FALSE(screen_has(t, "ready"));
  app.advance_clock(1ms);
  EXPECT_TRUE(screen_has(t, "ready"));
  write(t, "\r");
  ASSERT_TRUE(run_until([&] { return read(t).exited(); }));
}

TEST_F(TerminalApp, DroppingTheTerminalEndsItsShell) {
  auto t = create(test_shell("/bin/sh", {"-c", "echo pid=$$; exec sleep 1000"}));
  ASSERT_TRUE(run_until([&] { return screen_has(t, "pid="); }));
  std::string text = read(t).screen().contents();
  pid_t pid = std::atoi(text.c_str() + text.find("pid=") + 4);
  ASSERT_GT(pid, 0);
  t = gui::Entity<Terminal>();
  app.run_until_parked();
  EXPECT_TRUE(ends_within(pid, 5s));
}

TEST_F(TerminalApp, DroppingWhileTheShellStartsLeavesNoShell) {
  auto pid_file = std::filesystem::temp_directory_path() /
                  ("orvane-terminal-pid-" + std::to_string(::getpid()));
  std::filesystem::remove(pid_file);
  auto t = create(
      test_shell("/bin/sh", {"-c", "echo $$ > '" + pid_file.string() + "'; exec sleep 1000"}));
  // The task has asked for the shell; the terminal goes before the answer is applied.
  app.foreground().run_ready();
  t = gui::Entity<Terminal>();
  app.run_until_parked();
  // Whatever started was stopped with the discarded backend.
  std::ifstream in(pid_file);
  pid_t pid = 0;
  if (in >> pid) {
    EXPECT_TRUE(ends_within(pid, 5s));
  }
  std::filesystem::remove(pid_file);
}

TEST_F(TerminalApp, CursorBlinksEvery530Milliseconds) {
  auto t = create(test_shell("/bin/sh", {"-c", "read x"}));
  t.update(app, [](Terminal& term, gui::Context<Terminal>&) { term.set_focused(true); });
  int redraws = 0;
  auto watch = app.observe(t, [&](gui::Entity<Terminal>, gui::App&) { ++redraws; });
  app.advance_clock(529ms);
  EXPECT_TRUE(read(t).blink_visible());
  app.advance_clock(1ms);
  EXPECT_FALSE(read(t).blink_visible());
  app.advance_clock(530ms);
  EXPECT_TRUE(read(t).blink_visible());
  // The windows show and hide the cursor alone: the grid is not drawn again for a blink
  // (the one redraw there may be is the shell's start).
  EXPECT_LE(redraws, 1);
  // With blinking off in the settings the cursor stays visible.
  settings::Settings saved = settings::current(), off = saved;
  off.cursor_blink = false;
  settings::replace_current(off);
  for (int i = 0; i < 3; ++i) {
    app.advance_clock(530ms);
    EXPECT_TRUE(read(t).blink_visible());
  }
  settings::replace_current(saved);
  write(t, "\r");
  ASSERT_TRUE(run_until([&] { return read(t).exited(); }));
}
