#include "ai/tools/run_command.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "support/scoped_env.h"
#include "temp_project.h"

using ai::tools::run_command;
using test_support::TempProject;

TEST(RunCommand, ReportsHowItEndedAndWhatItPrinted) {
  TempProject p;
  struct Case {
    std::string command;
    std::string output;
    bool success;
  };
  for (const Case& c : {
           Case{"true", "exit code: 0\n", true},
           Case{"printf 'a\\nb\\n'", "exit code: 0\n--- stdout ---\na\nb\n", true},
           Case{"echo oops >&2; exit 1", "exit code: 1\n--- stderr ---\noops\n", false},
           Case{"echo out; echo err >&2; exit 3",
                "exit code: 3\n--- stdout ---\nout\n--- stderr ---\nerr\n", false},
           Case{"printf '   \\n\\t'", "exit code: 0\n", true},
           Case{"pwd", "exit code: 0\n--- stdout ---\n" + p.root().string() + "\n", true},
           Case{"cat; echo \"read: $?\"", "exit code: 0\n--- stdout ---\nread: 0\n", true},
           Case{"printf 'caf\\351\\n'", "exit code: 0\n--- stdout ---\ncaf\xEF\xBF\xBD\n", true},
           Case{"kill -SEGV $$", "killed by signal SIGSEGV\n", false},
           Case{"echo \"$PATH\" | grep -q .local/bin && echo widened",
                "exit code: 0\n--- stdout ---\nwidened\n", true},
       }) {
    ai::tools::CommandResult r = run_command(p.root(), c.command, 10);
    EXPECT_EQ(r.output, c.output) << c.command;
    EXPECT_EQ(r.success, c.success) << c.command;
  }
}

TEST(RunCommand, LargeOutputIsBoundedAndDrained) {
  TempProject p;
  // 1 MB on standard output; the command only ends if it is read to the end.
  ai::tools::CommandResult r =
      run_command(p.root(), "head -c 1000000 /dev/zero | tr '\\0' x; echo done >&2", 30);
  EXPECT_TRUE(r.success);
  EXPECT_EQ(r.output, "exit code: 0\n--- stdout ---\n" + std::string(16384, 'x') +
                          "\n… 975424 bytes omitted …\n" + std::string(8192, 'x') +
                          "\n--- stderr ---\ndone\n");
}

// The end of a long log is where it says how it went: the report keeps the real last
// bytes of each stream, and counts every byte left out between the two ends.
TEST(RunCommand, LongOutputKeepsItsHeadAndItsRealTail) {
  TempProject p;
  std::string all;
  for (int i = 1; i <= 400000; ++i) all += std::to_string(i) + "\n";
  ai::tools::CommandResult r =
      run_command(p.root(), "seq 1 400000; seq 1 20000 >&2; echo 'FAILED: 1 test' >&2", 30);
  std::string err;
  for (int i = 1; i <= 20000; ++i) err += std::to_string(i) + "\n";
  err += "FAILED: 1 test\n";
  auto ends = [](const std::string& text) {
    const std::string tail = text.substr(text.size() - 8192);
    return text.substr(0, 16384) + "\n… " + std::to_string(text.size() - 16384 - 8192) +
           " bytes omitted …\n" + tail.substr(0, tail.size() - 1) + "\n";
  };
  EXPECT_EQ(r.output,
            "exit code: 0\n--- stdout ---\n" + ends(all) + "--- stderr ---\n" + ends(err));
  EXPECT_TRUE(r.output.ends_with("19999\n20000\nFAILED: 1 test\n"));
}

TEST(RunCommand, TimeLimitStopsTheWholeProcessGroup) {
  TempProject p;
  const auto pid_file = p.root() / "bg.pid";
  ai::tools::CommandResult r =
      run_command(p.root(), "sleep 60 & echo $! > bg.pid; echo started; sleep 60", 1);
  EXPECT_EQ(r.output, "The command timed out after 1s and was stopped.\n--- stdout ---\nstarted\n");
  EXPECT_FALSE(r.success);
  pid_t bg = 0;
  std::ifstream(pid_file) >> bg;
  ASSERT_GT(bg, 0);
  // The background sleeper belonged to the group: it is gone or ending.
  int fd = static_cast<int>(::syscall(SYS_pidfd_open, bg, 0));
  if (fd >= 0) {
    pollfd pfd{fd, POLLIN, 0};
    EXPECT_EQ(::poll(&pfd, 1, 10'000), 1);
    ::close(fd);
  }
}

TEST(RunCommand, BackgroundChildHoldingThePipesDoesNotHangIt) {
  TempProject p;
  ai::tools::CommandResult r =
      run_command(p.root(), "sleep 30 & echo $! > bg.pid; echo now; exit 0", 120);
  EXPECT_EQ(r.output, "exit code: 0\n--- stdout ---\nnow\n");
  EXPECT_TRUE(r.success);
  pid_t bg = 0;
  std::ifstream(p.root() / "bg.pid") >> bg;
  if (bg > 0) ::kill(bg, SIGKILL);
}

TEST(RunCommand, CancelStopsIt) {
  TempProject p;
  std::atomic<bool> cancel{true};
  ai::tools::CommandResult r = run_command(p.root(), "sleep 60", 120, &cancel);
  EXPECT_EQ(r.output, "The command was cancelled and stopped.\n");
  EXPECT_FALSE(r.success);
}

TEST(RunCommand, MissingFolderIsReported) {
  TempProject p;
  ai::tools::CommandResult r = run_command(p.root() / "gone", "true", 5);
  EXPECT_EQ(r.output, "Couldn't start the command: the folder “" + (p.root() / "gone").string() +
                          "” doesn't exist.");
  EXPECT_FALSE(r.success);
}

// A command the agent runs (a build script it may just have edited) never sees the keys
// the editor reads; the rest of the user's environment it keeps.
TEST(RunCommand, StartsWithoutTheProgramsOwnKeys) {
  TempProject p;
  test_support::ScopedEnv env;
  env.set("OPENROUTER_API_KEY", "sk-or-SECRET").set("ORVANE_TEST_KEPT", "kept");
  ai::tools::CommandResult r =
      run_command(p.root(), "env | grep -c SECRET; echo \"$ORVANE_TEST_KEPT\"", 10);
  EXPECT_EQ(r.output, "exit code: 0\n--- stdout ---\n0\nkept\n");
}
