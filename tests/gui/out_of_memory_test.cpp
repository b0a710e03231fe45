// Work that runs out of memory fails that work, never the program: a background job's
// task gets its failure (or, without a way to say one, is not resumed), a job done hands
// its result over even when its resumption finds no memory for a post, a task or posted
// work on the UI thread ends where it was, and each named reader (the git state, the git
// panel's data, the terminal's shell) says why in its own sentence; a start's look at the
// texts a signal kept leaves them to the next start. A child makes an allocation of its
// own fail at chosen points (tests/helpers/out_of_memory_child.cpp); an uncaught
// std::bad_alloc would end it with SIGABRT.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/git_sandbox.h"
#include "support/sanitizer.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// What the child printed for `args`; it must end with code 0.
std::string child(std::vector<std::string> args) {
  platform::SpawnOptions options;
  options.argv = {std::string(ORVANE_TEST_HELPERS_DIR) + "/out_of_memory_child"};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  auto run = platform::run(options);
  EXPECT_TRUE(run.ok()) << run.message();
  if (!run.ok()) return "";
  EXPECT_EQ(run->status.signal, 0) << run->out << run->err;
  EXPECT_TRUE(run->status.success()) << run->out << run->err;
  return run->out;
}

void skip_under_sanitizers() {
  // The child replaces the allocator a sanitizer brings.
  if (test_support::kSanitized) GTEST_SKIP() << "the child's allocator replaces the sanitizer's";
}

TEST(OutOfMemory, AJobOrATaskShortOfMemoryFailsAloneAndTheProgramGoesOn) {
  skip_under_sanitizers();
  EXPECT_EQ(child({"jobs"}),
            "result: There isn't enough memory left.\n"
            "value: not resumed\n"
            "post: 7\n"
            "pool: 8\n"
            "task: not resumed\n"
            "posted: the next ran\n"
            "thread: ended\n");
}

TEST(OutOfMemory, TheGitStateAndTheGitPanelSayThatMemoryRanOut) {
  skip_under_sanitizers();
  testing_git::GitSandbox sandbox;
  const fs::path repo = sandbox.make_repo();
  sandbox.write(repo / "a.txt", "a\n");
  sandbox.git(repo, {"add", "a.txt"});
  sandbox.git(repo, {"commit", "-q", "-m", "first"});
  sandbox.write(repo / "a.txt", "b\n");
  // Each read ends either as it would have, or saying that memory ran out; never as a
  // git that failed or a folder in no repository.
  const std::string out = child({"git", repo.string()});
  for (const char* reader : {"state: ", "data: "}) {
    const size_t at = out.find(reader);
    ASSERT_NE(at, std::string::npos) << out;
    const std::string line = out.substr(at, out.find('\n', at) - at);
    EXPECT_TRUE(line == std::string(reader) + "out of memory" ||
                line == std::string(reader) + "out of memory, repository")
        << line;
  }
}

// The texts a signal kept are named once: a start that runs out of memory as it puts
// its report together names none of them, and leaves each to the next start.
TEST(OutOfMemory, KeptTextsALookShortOfMemoryMissedAreNamedByTheNextStart) {
  skip_under_sanitizers();
  test_support::TempDir tmp;
  EXPECT_EQ(child({"recovery", (tmp.path() / "recovery").string()}),
            "recovery: out of memory\n"
            "kept: named by the next start\n");
}

TEST(OutOfMemory, AShellThatCannotStartForMemorySaysSo) {
  skip_under_sanitizers();
  EXPECT_EQ(child({"terminal"}),
            "terminal: Couldn't start the shell: there isn't enough memory left., started\n");
}

}  // namespace
