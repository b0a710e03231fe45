#include "platform/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include <gtest/gtest.h>

#include "support/shell_signals.h"

using namespace platform;

namespace {

// Reads the shell's output until every program on the terminal is gone (EIO), with a
// generous limit so a broken child fails the test instead of hanging it.
std::string read_all(const PtyMaster& master) {
  std::string out;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    pollfd p{master.fd(), POLLIN, 0};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) {
      ADD_FAILURE() << "no end of output; so far: " << out;
      return out;
    }
    char buf[4096];
    ssize_t n = ::read(master.fd(), buf, sizeof buf);
    if (n > 0) {
      out.append(buf, size_t(n));
    } else if (n == 0 || errno != EINTR) {
      return out;
    }
  }
}

struct Started {
  Pty pty;
  PtyChild child;
};

Started start(const std::string& script, PtySize size = {24, 80}, PtyCommand extra = {}) {
  auto pty = Pty::open(size);
  EXPECT_TRUE(pty.ok());
  PtyCommand cmd = std::move(extra);
  cmd.program = "/bin/sh";
  cmd.args = {"-c", script};
  auto child = pty->spawn(cmd);
  EXPECT_TRUE(child.ok()) << (child.ok() ? "" : child.message());
  pty->drop_slave();
  return {std::move(pty).value(), std::move(child).value()};
}

}  // namespace

TEST(Pty, RunsAProgramAndReportsItsExit) {
  auto s = start("printf 'hello'; exit 3");
  EXPECT_EQ(read_all(s.pty.master()), "hello");
  auto status = s.child.wait();
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(status->code, 3);
  EXPECT_EQ(status->signal, 0);
}

TEST(Pty, ChildLeadsItsOwnSessionOnTheTerminal) {
  // Field 6 of /proc/PID/stat is the session, field 8 the terminal's foreground group.
  auto s = start("set -- $(cat /proc/$$/stat); echo \"$$ $6 $8 $5\"; [ -t 0 ] && echo tty");
  std::string out = read_all(s.pty.master());
  int pid = 0, session = 0, foreground = 0, group = 0;
  ASSERT_EQ(std::sscanf(out.c_str(), "%d %d %d %d", &pid, &session, &foreground, &group), 4) << out;
  EXPECT_EQ(pid, s.child.pid());
  EXPECT_EQ(session, pid);
  EXPECT_EQ(group, pid);
  EXPECT_EQ(foreground, pid);
  EXPECT_NE(out.find("tty"), std::string::npos) << out;
}

TEST(Pty, ChildGetsCleanSignalsAndNoStrayDescriptors) {
  // A descriptor of ours without close-on-exec, a blocked signal and an ignored one
  // (SIGPIPE is ignored by the test runner) must not reach the child.
  // (A number well above the one the shell's own directory listing takes.)
  int opened = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(opened, 0);
  int stray = ::dup2(opened, 57);
  ::close(opened);
  ASSERT_EQ(stray, 57);
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &block, &old);
  // A real-time signal the C library keeps for itself, ignored as a parent may leave it.
  struct {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    unsigned long mask;
  } ignore{SIG_IGN, 0, nullptr, 0}, previous{};
  ASSERT_EQ(::syscall(SYS_rt_sigaction, 33, &ignore, &previous, sizeof(unsigned long)), 0);
  auto s = start(std::string(test_support::kPrintShellSignalMasks) +
                 "; for f in /proc/$$/fd/*; do echo fd ${f##*/}; done");
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ::syscall(SYS_rt_sigaction, 33, &previous, nullptr, sizeof(unsigned long));
  std::string out = read_all(s.pty.master());
  ::close(stray);
  EXPECT_NE(out.find("SigBlk:\t0000000000000000"), std::string::npos) << out;
  EXPECT_NE(out.find("SigIgn:\t0000000000000000"), std::string::npos) << out;
  EXPECT_EQ(out.find("fd " + std::to_string(stray) + "\r"), std::string::npos) << out;
  EXPECT_NE(out.find("fd 2\r"), std::string::npos) << out;
}

TEST(Pty, SizeFolderAndEnvironment) {
  PtyCommand extra;
  extra.cwd = "/tmp";
  extra.env = {{"ORVANE_PTY_TEST", "yes"}};
  auto s = start("stty size; pwd; echo $ORVANE_PTY_TEST", {30, 100}, extra);
  EXPECT_EQ(read_all(s.pty.master()), "30 100\r\n/tmp\r\nyes\r\n");
}

TEST(Pty, ResizeReachesTheChild) {
  auto s = start("read line; stty size");
  ASSERT_TRUE(s.pty.master().resize({12, 34}).ok());
  auto size = s.pty.master().size();
  ASSERT_TRUE(size.ok());
  EXPECT_EQ(size->rows, 12);
  EXPECT_EQ(size->cols, 34);
  ASSERT_EQ(::write(s.pty.master().fd(), "\r", 1), 1);
  std::string out = read_all(s.pty.master());
  EXPECT_NE(out.find("12 34"), std::string::npos) << out;
}

TEST(Pty, MissingProgramFailsToStart) {
  auto pty = Pty::open({24, 80});
  ASSERT_TRUE(pty.ok());
  PtyCommand cmd;
  cmd.program = "/nonexistent/shell";
  auto child = pty->spawn(cmd);
  ASSERT_FALSE(child.ok());
  EXPECT_EQ(child.message(), "No such file or directory");
  cmd.program = "orvane-no-such-program";
  EXPECT_FALSE(pty->spawn(cmd).ok());
}

TEST(Pty, KillHangsUpThenKillsTheGroup) {
  struct Case {
    std::string script;
    int signal;
  };
  for (const Case& c : {Case{"echo ready; exec sleep 1000", SIGHUP},
                        Case{"trap '' HUP; echo ready; while :; do sleep 1; done", SIGKILL}}) {
    auto s = start(c.script);
    // Wait for the child to be ready before ending it.
    char buf[16];
    pollfd p{s.pty.master().fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 20000), 1);
    ASSERT_GT(::read(s.pty.master().fd(), buf, sizeof buf), 0);
    s.child.kill();
    auto status = s.child.wait();
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status->signal, c.signal) << c.script;
  }
}
