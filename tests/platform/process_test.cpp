#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/pty.h"
#include "support/shell_signals.h"
#include "support/temp_dir.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

SpawnOptions cmd(std::vector<std::string> argv) {
  SpawnOptions o;
  o.argv = std::move(argv);
  return o;
}

SpawnOptions sh(std::string script) {
  return cmd({"/bin/sh", "-c", std::move(script)});
}

Output run_ok(const SpawnOptions& o, const RunOptions& r = {}) {
  auto result = run(o, r);
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.message());
  return result.ok() ? std::move(result).value() : Output{};
}

}  // namespace

TEST(Process, ExitCodesAndSignals) {
  struct Case {
    std::string script;
    int code;
    int signal;
    std::string text;
  };
  for (const Case& c : {Case{"exit 0", 0, 0, "exit code 0"}, Case{"exit 3", 3, 0, "exit code 3"},
                        Case{"kill -KILL $$", 137, 9, "killed by signal SIGKILL"},
                        Case{"kill -TERM $$", 143, 15, "killed by signal SIGTERM"}}) {
    Output out = run_ok(sh(c.script));
    EXPECT_EQ(out.status.code, c.code) << c.script;
    EXPECT_EQ(out.status.signal, c.signal) << c.script;
    EXPECT_EQ(out.status.describe(), c.text) << c.script;
    EXPECT_EQ(out.status.success(), c.code == 0) << c.script;
  }
}

TEST(Process, DrainsLargeStdoutAndStderrTogether) {
  // Each stream far exceeds a pipe buffer: reading one stream to its end before the
  // other would deadlock.
  Output out =
      run_ok(sh("head -c 3000000 /dev/zero >&2; head -c 5000000 /dev/zero; "
                "head -c 3000000 /dev/zero >&2"));
  EXPECT_EQ(out.out.size(), 5000000u);
  EXPECT_EQ(out.err.size(), 6000000u);
  EXPECT_TRUE(out.status.success());
}

TEST(Process, WritesInputAndReadsItBack) {
  RunOptions ro;
  ro.input = std::string(1 << 20, 'x') + "end";
  Output out = run_ok(cmd({"cat"}), ro);
  EXPECT_EQ(out.out, *ro.input);
}

TEST(Process, StdinIsNullByDefault) {
  Output out = run_ok(sh("cat; echo done"));
  EXPECT_EQ(out.out, "done\n");
}

TEST(Process, OtherDescriptorsAreNotInherited) {
  int leaked = ::open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  ASSERT_GE(leaked, 3);
  Output out = run_ok(sh("ls /proc/$$/fd"));
  ::close(leaked);
  EXPECT_EQ(out.out, "0\n1\n2\n");
}

TEST(Process, ChildHasItsOwnSessionAndCleanSignals) {
  Output out =
      run_ok(sh(std::string("ps -o sid= -o pgid= -p $$; ") + test_support::kPrintShellSignalMasks));
  std::string pid_line = out.out.substr(0, out.out.find('\n'));
  int sid = 0, pgid = 0;
  sscanf(pid_line.c_str(), "%d %d", &sid, &pgid);
  EXPECT_NE(sid, getsid(0));
  EXPECT_EQ(sid, pgid);
  // SIGPIPE is ignored here (the test binary ignores it like the program) but not there.
  // Only the classic signals count: the C library keeps its two internal ones to itself.
  auto mask = [&](const char* key) {
    size_t at = out.out.find(key);
    return at == std::string::npos ? ~0ull : std::stoull(out.out.substr(at + 8, 16), nullptr, 16);
  };
  EXPECT_EQ(mask("SigIgn:\t") & 0x7fffffffull, 0u) << out.out;
  EXPECT_EQ(mask("SigBlk:\t") & 0x7fffffffull, 0u) << out.out;
}

TEST(Process, TimeoutKillsTheWholeGroup) {
  RunOptions ro;
  ro.timeout = 300ms;
  // The grandchild holds the pipes open; it must die with its parent.
  Output out = run_ok(sh("sleep 30 & echo $!; wait"), ro);
  EXPECT_TRUE(out.timed_out);
  EXPECT_EQ(out.status.signal, SIGKILL);
  pid_t grandchild = std::stoi(out.out);
  // Killed processes are reparented and reaped; give init a moment by polling.
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    gone = ::kill(grandchild, 0) != 0;
    if (!gone) usleep(10000);
  }
  EXPECT_TRUE(gone);
}

TEST(Process, CancelStopsTheRun) {
  std::atomic<bool> cancel{true};
  RunOptions ro;
  ro.cancel = &cancel;
  Output out = run_ok(sh("sleep 30"), ro);
  EXPECT_TRUE(out.cancelled);
  EXPECT_FALSE(out.status.success());
}

TEST(Process, BackgroundedGrandchildDoesNotHoldTheRun) {
  RunOptions ro;
  ro.timeout = 20s;
  auto start = std::chrono::steady_clock::now();
  Output out = run_ok(sh("sleep 5 & echo started"), ro);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  EXPECT_EQ(out.out, "started\n");
  EXPECT_FALSE(out.timed_out);
}

TEST(Process, EnvironmentOverridesAndRemovals) {
  setenv("ORVANE_TEST_DROP", "1", 1);
  SpawnOptions o = sh("echo \"$ORVANE_TEST_SET:${ORVANE_TEST_DROP-unset}\"");
  o.env = {{"ORVANE_TEST_SET", "yes"}};
  o.env_remove = {"ORVANE_TEST_DROP"};
  EXPECT_EQ(run_ok(o).out, "yes:unset\n");
}

TEST(Process, WorkingFolderAndLookupErrors) {
  SpawnOptions o = sh("pwd");
  o.cwd = "/tmp";
  EXPECT_EQ(run_ok(o).out, "/tmp\n");

  auto missing = run(cmd({"orvane-no-such-program"}));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.message(),
            "Couldn't find the program “orvane-no-such-program” on the search path.");

  SpawnOptions in_missing_dir = cmd({"/bin/true"});
  in_missing_dir.cwd = "/no/such/dir";
  auto bad_dir = spawn(in_missing_dir);
  ASSERT_FALSE(bad_dir.ok());
  EXPECT_NE(bad_dir.message().find("does not exist"), std::string::npos) << bad_dir.message();
}

TEST(Process, DroppingAChildKillsItsGroup) {
  pid_t pid;
  {
    auto child = spawn(sh("sleep 30"));
    ASSERT_TRUE(child.ok());
    pid = child->pid();
  }
  EXPECT_NE(::kill(pid, 0), 0);
}

TEST(Process, StreamingChildWithPipedStdin) {
  SpawnOptions o = cmd({"cat"});
  o.stdin_mode = StdinMode::Pipe;
  auto child = spawn(o);
  ASSERT_TRUE(child.ok());
  ASSERT_EQ(::write(child->stdin_fd(), "ping\n", 5), 5);
  char buf[16] = {};
  ASSERT_EQ(::read(child->stdout_fd(), buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "ping\n");
  child->close_stdin();
  EXPECT_TRUE(child->wait().success());
}

// A reader that reads the error output in pauses leaves the child room to write meanwhile.
TEST(Process, StderrPipeTakesTheRoomAskedFor) {
  SpawnOptions o = cmd({"sh", "-c", "echo said >&2"});
  o.stderr_pipe_bytes = 1u << 20;
  auto child = spawn(o);
  ASSERT_TRUE(child.ok());
  EXPECT_GE(::fcntl(child->stderr_fd(), F_GETPIPE_SZ), 1 << 20);
  char buf[16] = {};
  EXPECT_EQ(::read(child->stderr_fd(), buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "said\n");
  EXPECT_TRUE(child->wait().success());
}

TEST(Process, StdinPipeTakesTheRoomAskedForAndStillCarriesTheBytes) {
  SpawnOptions o = cmd({"cat"});
  o.stdin_mode = StdinMode::Pipe;
  o.stdin_pipe_bytes = 1u << 20;
  auto child = spawn(o);
  ASSERT_TRUE(child.ok());
  // A megabyte goes in with nobody reading yet: the writer does not wait on the reader.
  EXPECT_GE(::fcntl(child->stdin_fd(), F_GETPIPE_SZ), 1 << 20);
  const std::string big(900'000, 'x');
  ::fcntl(child->stdin_fd(), F_SETFL, O_NONBLOCK);
  ::kill(child->pid(), SIGSTOP);
  EXPECT_EQ(::write(child->stdin_fd(), big.data(), big.size()), static_cast<ssize_t>(big.size()));
  ::kill(child->pid(), SIGCONT);
  child->close_stdin();
  std::string echoed;
  char buf[65536];
  for (ssize_t n; (n = ::read(child->stdout_fd(), buf, sizeof buf)) > 0;) echoed.append(buf, n);
  EXPECT_EQ(echoed, big);
  EXPECT_TRUE(child->wait().success());
}

TEST(Process, FindOnPathNeedsAnExecutableRegularFile) {
  EXPECT_EQ(find_on_path("sh", "/nonexistent:/bin"), std::filesystem::path("/bin/sh"));
  EXPECT_FALSE(find_on_path("passwd", "/etc"));  // /etc/passwd is not executable
  EXPECT_FALSE(find_on_path("bin", "/"));        // a folder is not a program
  EXPECT_FALSE(find_on_path("", "/bin"));
}

namespace {

// Waits up to a minute for `name` to be written in `folder`, on inotify.
bool appears(const std::filesystem::path& folder, const std::string& name) {
  const int watch = ::inotify_init1(IN_CLOEXEC);
  if (watch < 0 || ::inotify_add_watch(watch, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0)
    return false;
  bool found = false;
  for (;;) {
    if (std::filesystem::exists(folder / name) && std::filesystem::file_size(folder / name) > 0) {
      found = true;
      break;
    }
    pollfd ready{watch, POLLIN, 0};
    if (::poll(&ready, 1, 60'000) != 1) break;
    alignas(inotify_event) char events[4096];
    if (::read(watch, events, sizeof events) <= 0) break;
  }
  ::close(watch);
  return found;
}

pid_t pid_in(const std::filesystem::path& file) {
  std::ifstream in(file);
  pid_t pid = 0;
  in >> pid;
  return pid;
}

// Whether the process `pid` (anyone's) ends within ten seconds.
bool ends_soon(pid_t pid) {
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno == ESRCH;
  pollfd ended{fd, POLLIN, 0};
  const bool done = ::poll(&ended, 1, 10'000) == 1;
  ::close(fd);
  return done;
}

// In the death test's child: starts a child that tells of a SIGTERM, and a terminal's
// shell running a job in a group of its own; ends the children as the editor's exit
// does; then starts one more. Exits 0 when each was ended as it should be.
[[noreturn]] void end_children_as_the_editor_does(const std::filesystem::path& dir) {
  auto fail = [](const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::exit(1);
  };
  const std::string asked = (dir / "asked").string();
  auto worker = spawn(sh("trap 'echo yes > " + asked + "; exit 0' TERM; echo $$ > " +
                         (dir / "worker").string() + "; while :; do sleep 0.05; done"));
  if (!worker.ok()) fail(worker.message());
  auto pty = Pty::open({24, 80});
  if (!pty.ok()) fail(pty.message());
  PtyCommand shell;
  shell.program = "bash";
  shell.args = {"--norc", "--noprofile", "-i", "-c",
                "sleep 600 & echo $! > " + (dir / "job").string() + "; wait"};
  auto terminal = pty->spawn(shell);
  if (!terminal.ok()) fail(terminal.message());
  pty->drop_slave();
  if (!appears(dir, "worker") || !appears(dir, "job")) fail("the children did not start");
  const pid_t job = pid_in(dir / "job");

  end_all_children();
  if (!std::filesystem::exists(dir / "asked")) fail("the child was killed without being asked");
  if (!ends_soon(job)) fail("the terminal's job outlived the editor");
  auto late = spawn(cmd({"sleep", "600"}));
  if (!late.ok()) fail(late.message());
  const auto status = late->wait_for(60s);
  if (!status || status->signal != SIGKILL) fail("a child started after the end still ran");
  std::exit(0);
}

}  // namespace

// The editor's end ends what it started: each child is asked first and given a moment, a
// terminal's shell is hung up so that it hangs up the jobs it runs in groups of their
// own, and a child a background job starts after that is killed at once.
TEST(ProcessEndDeathTest, QuittingAsksEachChildFirstAndLeavesNoneRunning) {
  if (!find_on_path("bash", std::getenv("PATH") ? std::getenv("PATH") : ""))
    GTEST_SKIP() << "needs bash";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  test_support::TempDir dir;
  EXPECT_EXIT(end_children_as_the_editor_does(dir.path()), testing::ExitedWithCode(0), "");
}
