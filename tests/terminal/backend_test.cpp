/*
 * Runs real shells through the terminal backend and checks the events its worker threads report. A
 * test spawns a backend, takes its event receiver, and then writes or resizes. The receive helper
 * moves events from the channel into a record until a condition holds or the channel closes. The
 * receiver has to be taken before the backend is dropped, because the last events arrive after
 * that.
 */
#include "terminal/backend.h"

#include <dirent.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include <gtest/gtest.h>

using namespace terminal;
using namespace std::chrono_literals;

namespace {

ShellCommand sh(std::string script) {
  ShellCommand c;
  c.program = "/bin/sh";
  c.args = {"-c", std::move(script)};
  return c;
}

// Startup files are skipped and the prompt and history file are fixed, so the output doesn't
// depend on the setup of whoever runs the tests.
ShellCommand bash() {
  ShellCommand c;
  c.program = "/bin/bash";
  c.args = {"--norc", "--noprofile"};
  c.env = {{"PS1", "$ "}, {"HISTFILE", "/dev/null"}, {"TERM", "xterm-256color"}};
  return c;
}

// Everything the worker threads reported, in order, until they were all gone.
struct Events {
  std::string output;
  std::vector<std::string> exits;
  std::vector<std::string> errors;
  // Neighbouring output blocks count as one 'o', because how the bytes split into reads varies
  // from run to run. Three blocks followed by an exit give 'o', 'x'.
  std::vector<char> order;  // 'o', 'x', 'e'
  bool closed = false;

  void add(TerminalEvent e) {
    if (auto* o = std::get_if<TerminalEvent::Output>(&e.value)) {
      // Checked here so that every test that collects events also checks the block sizes: never
      // empty, never above one read block.
      EXPECT_GE(o->bytes.size(), 1u);
      EXPECT_LE(o->bytes.size(), kReadBlockSize);
      output += o->bytes;
      if (order.empty() || order.back() != 'o') order.push_back('o');
    } else if (auto* x = std::get_if<TerminalEvent::Exit>(&e.value)) {
      exits.push_back(x->status);
      order.push_back('x');
    } else if (auto* r = std::get_if<TerminalEvent::Error>(&e.value)) {
      errors.push_back(r->text);
      order.push_back('e');
    }
  }
};

// Receives until `done` holds or the channel closes; a generous limit turns a hang into
// a failure.
template <class Pred>
void receive(gui::Receiver<TerminalEvent>& rx, Events& events, Pred done) {
  // The limit covers the whole call, not each event, so a shell that keeps printing can't extend
  // it.
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!done(events)) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "timed out; output so far: " << events.output;
      return;
    }
    // The short wait lets the loop look at the deadline and at closure again. Closure is
    // considered only when no event came, so events already queued are taken first.
    if (auto e = rx.recv_for(100ms)) {
      events.add(std::move(*e));
    } else if (rx.is_closed()) {
      events.closed = true;
      return;
    }
  }
}

// Like the terminal view: on the exit the backend is dropped, which ends the input
// thread; then the queue closes.
void finish(Result<TerminalBackend>& backend, gui::Receiver<TerminalEvent>& rx, Events& events) {
  // Waiting for the exit comes first because dropping the backend hangs up a running shell, which
  // would replace its real exit status.
  receive(rx, events, [](const Events& e) { return !e.exits.empty(); });
  { TerminalBackend gone = std::move(backend).value(); }
  // The condition is never true, so this drains the queue until it closes or the time limit fails
  // the test.
  receive(rx, events, [](const Events&) { return false; });
}

// If the spawn fails, the result is an empty record with closed still false, so callers must check
// the exits before indexing into it.
Events run_to_end(const ShellCommand& command) {
  auto backend = TerminalBackend::spawn(command, {24, 80});
  EXPECT_TRUE(backend.ok()) << (backend.ok() ? "" : backend.message());
  Events events;
  if (!backend.ok()) return events;
  auto rx = backend->take_events();
  finish(backend, rx, events);
  return events;
}

// The thread ids of the terminal worker threads alive now.
std::set<std::string> terminal_threads() {
  std::set<std::string> ids;
  DIR* dir = ::opendir("/proc/self/task");
  while (dirent* d = dir ? ::readdir(dir) : nullptr) {
    std::ifstream comm(std::string("/proc/self/task/") + d->d_name + "/comm");
    std::string name;
    // A thread can end between the listing and the open; its name then can't be read and it is
    // skipped.
    if (std::getline(comm, name) && name.rfind("terminal-", 0) == 0) ids.insert(d->d_name);
  }
  if (dir) ::closedir(dir);
  return ids;
}

}  // namespace

// The terminal turns each newline the script prints into "\r\n", hence "a\r\nb" for the second
// case. In the third the shell kills itself, as $$ is its own process id.
TEST(TerminalBackend, ShellThatExitsAtOnceReportsOutputThenOneExit) {
  struct Case {
    std::string script;
    std::string output;
    std::string exit;
  };
  for (const Case& c : {Case{"printf done", "done", "Success"},
                        Case{"printf 'a\\nb'; exit 3", "a\r\nb", "Exited with code 3"},
                        Case{"kill -KILL $$", "", "Terminated by SIGKILL"}}) {
    Events e = run_to_end(sh(c.script));
    EXPECT_TRUE(e.closed) << c.script;
    EXPECT_EQ(e.output, c.output) << c.script;
    // Stops the test before the lines below index an empty list; one exit also means that the
    // order list isn't empty.
    ASSERT_EQ(e.exits.size(), 1u) << c.script;
    EXPECT_EQ(e.exits[0], c.exit) << c.script;
    EXPECT_TRUE(e.errors.empty()) << c.script;
    EXPECT_EQ(e.order.back(), 'x') << "the exit comes after the output: " << c.script;
  }
}

TEST(TerminalBackend, InputReachesTheShellInOrder) {
  auto backend = TerminalBackend::spawn(bash(), {24, 80});
  ASSERT_TRUE(backend.ok()) << backend.message();
  auto rx = backend->take_events();
  // The terminal echoes what is typed, so the sum tells the two apart: the echo shows "$((6*7))",
  // and only running the command prints "one-42".
  ASSERT_TRUE(backend->write("echo one-$((6*7))\r").ok());
  ASSERT_TRUE(backend->write("echo two\r").ok());
  ASSERT_TRUE(backend->write("exit 5\r").ok());
  Events e;
  finish(backend, rx, e);
  EXPECT_TRUE(e.closed);
  auto one = e.output.find("one-42\r\n");
  // The search starts at the first match, so only a later "two" counts. If the first is missing,
  // it starts at npos and finds nothing either.
  auto two = e.output.find("two\r\n", one);
  EXPECT_NE(one, std::string::npos) << e.output;
  EXPECT_NE(two, std::string::npos) << e.output;
  EXPECT_LT(one, two);
  ASSERT_EQ(e.exits.size(), 1u);
  EXPECT_EQ(e.exits[0], "Exited with code 5");
}

TEST(TerminalBackend, ResizeReachesTheShell) {
  auto backend = TerminalBackend::spawn(bash(), {24, 80});
  ASSERT_TRUE(backend.ok()) << backend.message();
  auto rx = backend->take_events();
  // The size is rows, then columns, the order in which stty prints them: {30, 100} reads back as
  // "30 100". The resize goes before the command so that stty sees the new size.
  ASSERT_TRUE(backend->resize({30, 100}).ok());
  ASSERT_TRUE(backend->write("stty size; exit\r").ok());
  Events e;
  finish(backend, rx, e);
  EXPECT_NE(e.output.find("30 100\r\n"), std::string::npos) << e.output;
}

TEST(TerminalBackend, DroppingTheBackendEndsARunningShell) {
  // With exec, sleep takes over the shell's process, so the printed id is also that of the process
  // to be hung up. Signal 0 at the end only asks whether that id exists, and an unreaped process
  // would still count.
  auto backend = TerminalBackend::spawn(sh("echo pid=$$; exec sleep 1000"), {24, 80});
  ASSERT_TRUE(backend.ok()) << backend.message();
  auto rx = backend->take_events();
  Events e;
  // Waits for the line end, since the number could arrive split over two blocks and be read too
  // short.
  receive(rx, e, [](const Events& e) { return e.output.find("\r\n") != std::string::npos; });
  int pid = std::atoi(e.output.c_str() + e.output.find("pid=") + 4);
  ASSERT_GT(pid, 0);
  auto dropped_at = std::chrono::steady_clock::now();
  { TerminalBackend gone = std::move(backend).value(); }
  receive(rx, e, [](const Events& e) { return !e.exits.empty(); });
  EXPECT_LT(std::chrono::steady_clock::now() - dropped_at, 2s);
  ASSERT_EQ(e.exits.size(), 1u);
  EXPECT_EQ(e.exits[0], "Terminated by SIGHUP");
  // The watcher reaped it before reporting.
  EXPECT_EQ(::kill(pid, 0), -1);
}

TEST(TerminalBackend, WritesAfterTheShellClosedFail) {
  auto backend = TerminalBackend::spawn(sh("exit 0"), {24, 80});
  ASSERT_TRUE(backend.ok()) << backend.message();
  auto rx = backend->take_events();
  Events e;
  // The exit must be seen first, so that the write below finds the shell gone.
  receive(rx, e, [](const Events& e) { return !e.exits.empty(); });
  // The write that finds the shell gone is queued fine; the input thread reports the
  // failure and ends.
  EXPECT_TRUE(backend->write("late").ok());
  receive(rx, e, [](const Events& e) { return !e.errors.empty(); });
  ASSERT_EQ(e.errors.size(), 1u);
  EXPECT_FALSE(e.errors[0].empty());
  // Once every worker is gone the queue closes, and the input side with it.
  receive(rx, e, [](const Events&) { return false; });
  // The backend is still held here. The input thread already ended on its failed write, so the
  // queue can close without the drop that other tests need.
  EXPECT_TRUE(e.closed);
  auto again = backend->write("later");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.message(), "The shell has closed");
}

TEST(TerminalBackend, MissingShellStartsNothing) {
  // Ids are compared rather than counts, because an old worker that ends could hide a new one that
  // starts.
  auto before = terminal_threads();
  ShellCommand c;
  c.program = "/nonexistent/orvane-shell";
  auto backend = TerminalBackend::spawn(c, {24, 80});
  ASSERT_FALSE(backend.ok());
  EXPECT_EQ(backend.message(), "Couldn't start the shell");
  // Workers of earlier tests may still be ending, but none may have started.
  for (const std::string& id : terminal_threads()) EXPECT_TRUE(before.count(id)) << id;
}

TEST(TerminalBackend, WorkerThreadsAreNamed) {
  // The shell blocks in read, which keeps all three workers alive while their names are looked up.
  auto backend = TerminalBackend::spawn(sh("read x"), {24, 80});
  ASSERT_TRUE(backend.ok()) << backend.message();
  auto rx = backend->take_events();
  auto names = [] {
    std::vector<std::string> found;
    DIR* dir = ::opendir("/proc/self/task");
    while (dirent* d = ::readdir(dir)) {
      std::ifstream comm(std::string("/proc/self/task/") + d->d_name + "/comm");
      std::string name;
      if (std::getline(comm, name)) found.push_back(name);
    }
    ::closedir(dir);
    return found;
  };
  // The threads name themselves as they start, which may be just after spawn returns.
  auto has_all = [&] {
    auto found = names();
    // Linux keeps at most 15 characters of a thread name, and "terminal-output" uses all 15; a
    // longer name wouldn't fit.
    for (const char* n : {"terminal-child", "terminal-input", "terminal-output"})
      if (std::find(found.begin(), found.end(), n) == found.end()) return false;
    return true;
  };
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!has_all() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_TRUE(has_all());
  // The Return completes the read, so the shell ends with status 0, reported as "Success".
  ASSERT_TRUE(backend->write("\r").ok());
  Events e;
  finish(backend, rx, e);
  EXPECT_EQ(e.exits, std::vector<std::string>{"Success"});
}
