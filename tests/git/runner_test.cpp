/*
 * Checks how git and gh are started and what the caller gets back. The plain run gives raw bytes
 * or nothing, while the checked runners give valid text or one readable sentence about the
 * failure. The first tests feed fixed text to the functions that shape such sentences and repair
 * output, and the GitRunner tests then start real programs in a sandbox. The lock test installs a
 * hook through set_lock_wait that outlives the call, so it has to be cleared before another test
 * runs.
 */
#include "git/runner.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "git/output_text.h"
#include "git/repo_info.h"
#include "git/review_diff.h"
#include "git/signatures.h"
#include "git/status.h"
#include "support/git_sandbox.h"
#include "support/sanitizer.h"
#include "workspace/git_panel/runners.h"

using namespace testing_git;
namespace gp = workspace::git_panel;

// Hints move behind the error even when git printed them first. Indented lines are joined by
// commas as a list after the line they belong to, runs of spaces shrink to one, and "Aborting" is
// dropped. A full stop is put between sentences that lack an end mark, but none is added at the
// very end.
TEST(GitErrorLine, ReducesErrorOutputToOneSentence) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // Markers directly after one another all go, but a space stops the stripping: "fatal: fatal:
  // nested" keeps its second marker, while "fatal:fatal:error:  doubled" loses all three.
  // "warning:" is not stripped, only capitalised. When nothing is left, the answer is "git
  // failed".
  for (const Case& c : {
           Case{"hint: Did you mean this?\nerror: pathspec 'x' did not match\nhint: Try add.\n",
                "Pathspec 'x' did not match. Did you mean this? Try add."},
           Case{"error: The following untracked working tree files would be overwritten by "
                "merge:\n\ta.txt\n\tb  c.txt\nPlease move or remove them before you merge.\n"
                "Aborting\n",
                "The following untracked working tree files would be overwritten by merge: "
                "a.txt, b c.txt. Please move or remove them before you merge."},
           Case{"warning: could not open directory\n", "Warning: could not open directory"},
           Case{"fatal: fatal: nested\n", "Fatal: nested"},
           Case{"error: fatal: nested\n", "Fatal: nested"},
           Case{"fatal:fatal:error:  doubled\n", "Doubled"}, Case{"error:\n", "git failed"},
           Case{"", "git failed"}, Case{"\r\n", "git failed"},
           Case{"fatal: not a git repository\r\n", "Not a git repository"},
           Case{"error: éclair\n", "Éclair"},
           Case{"fatal: ßtraße\n", "SStraße"},             // the capital form may be longer
           Case{"usage: git x\nerror\n", "Usage: git x"},  // "error" alone is too short
       }) {
    EXPECT_EQ(git::error_line(c.text), c.expected) << c.text;
  }
}

TEST(GitErrorLine, ConflictsAndLongAdviceFitTheNotice) {
  // A merge conflict is reported on standard output, so with empty error output the sentence comes
  // from the second argument. The progress line and the "CONFLICT (content):" label are left out.
  EXPECT_EQ(git::error_line("",
                            "Auto-merging a.txt\nCONFLICT (content): Merge conflict in a.txt\n"
                            "Automatic merge failed; fix conflicts and then commit the result.\n"),
            "Merge conflict in a.txt. Automatic merge failed; fix conflicts and then commit the "
            "result.");
  std::string advice;
  // Forty hints of 24 characters come to far more than the notice holds. The cut falls between
  // words, so the text may end in any of the four, followed by an ellipsis. The limit below is in
  // bytes, and the ellipsis alone takes three of them.
  for (int i = 0; i < 40; ++i) advice += "hint: keep reading these words\n";
  std::string long_message = git::error_line("fatal: stopped\n" + advice);
  EXPECT_TRUE(long_message.starts_with("Stopped. keep reading")) << long_message;
  EXPECT_TRUE(long_message.ends_with("words…") || long_message.ends_with("keep…") ||
              long_message.ends_with("reading…") || long_message.ends_with("these…"))
      << long_message;
  EXPECT_LE(long_message.size(), 365u);
}

// Lines of nothing but spaces or tabs count as blank, repeated X marks are removed, and whatever
// follows the first real line is ignored. Unlike git's sentence, this one is not capitalised.
TEST(GhErrorLine, TakesTheFirstNonBlankLineWithoutMarkers) {
  EXPECT_EQ(gp::gh_error_line("\n   \nX X could not create repository\n"),
            "could not create repository");
  EXPECT_EQ(gp::gh_error_line(""), "gh failed");
  EXPECT_EQ(gp::gh_error_line(" \n\t\n"), "gh failed");
  EXPECT_EQ(gp::gh_error_line("  no pull requests found  \nmore\n"), "no pull requests found");
}

// Each bad sequence becomes U+FFFD, the bytes EF BF BD. E2 82 is a valid start that was cut short,
// so it counts once. C0 can never start a character and A0 can never follow ED, so there each byte
// is replaced on its own. The literals are split before "b" because a hex escape would take it as
// another digit.
TEST(OutputText, ReplacesEachInvalidSequence) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  for (const Case& c : {
           Case{"plain\n", "plain\n"},
           Case{"caf\xC3\xA9", "caf\xC3\xA9"},
           Case{"a\xFF"
                "b",
                "a\xEF\xBF\xBD"
                "b"},
           Case{"\xE2\x82", "\xEF\xBF\xBD"},  // a cut-off sequence is one replacement
           Case{"\xE2\x82"
                "x",
                "\xEF\xBF\xBD"
                "x"},
           Case{"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong: two bad bytes
           Case{"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
           Case{"\xEF\xBF\xBD", "\xEF\xBF\xBD"},                          // U+FFFD itself stays
           Case{std::string("a\0b", 3), std::string("a\0b", 3)},
       }) {
    EXPECT_EQ(git::output_text(c.bytes), c.text);
  }
}

class GitRunner : public ::testing::Test {
 protected:
  GitSandbox box;
};

TEST_F(GitRunner, RunGivesRawOutputOnlyOnSuccess) {
  fs::path repo = box.make_repo();
  auto out = git::run(repo, {"rev-parse", "--is-inside-work-tree"});
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "true\n");  // untrimmed
  // The new repository has no commit, so HEAD resolves to nothing and git exits with an error. A
  // folder that does not exist gives the same empty answer.
  EXPECT_FALSE(git::run(repo, {"rev-parse", "--verify", "-q", "HEAD"}));
  EXPECT_FALSE(git::run(box.root() / "missing", {"status"}));
}

TEST_F(GitRunner, RunKeepsInvalidBytesAndCheckedRunReplacesThem) {
  fs::path repo = box.make_repo();
  // An alias starting with "!" is run by the shell, so printf can put the single byte FF, octal
  // 377, into git's output.
  std::vector<std::string> args = {"-c", "alias.bytes=!printf 'a\\377b'", "bytes"};
  EXPECT_EQ(git::run(repo, args).value_or(""),
            "a\xFF"
            "b");
  auto checked = git::run_checked(repo, args);
  ASSERT_TRUE(checked.ok());
  EXPECT_EQ(*checked,
            "a\xEF\xBF\xBD"
            "b");
}

// With GIT_TERMINAL_PROMPT at 0 git fails instead of asking for a name or password on the
// terminal. The first check holds only while the environment of the tests does not set the
// variable itself.
TEST_F(GitRunner, OnlyTheCheckedRunnersDisablePrompts) {
  fs::path repo = box.make_repo();
  std::vector<std::string> args = {"-c", "alias.prompt=!printenv GIT_TERMINAL_PROMPT", "prompt"};
  EXPECT_FALSE(git::run(repo, args));  // printenv fails: the variable is not set
  EXPECT_EQ(git::run_checked(repo, args).value_or(""), "0\n");
  EXPECT_EQ(gp::run_git(repo, args).value_or(""), "0\n");
}

TEST_F(GitRunner, CheckedRunReportsGitsSentence) {
  fs::path repo = box.make_repo();
  auto out = git::run_checked(repo, {"switch", "-q", "nowhere"});
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.message(), "Invalid reference: nowhere");
  // This command fails without printing anything, so there is no sentence to take and the fallback
  // text appears.
  auto silent = git::run_checked(repo, {"-c", "alias.fail=!exit 1", "fail"});
  ASSERT_FALSE(silent.ok());
  EXPECT_EQ(silent.message(), "git failed");
}

// The program reads a repository while the user works in it from a shell: its reads
// never take the index lock (they would, to store the stats of a file whose time
// changed), and a change that finds a lock another git holds tries again once it is gone.
TEST_F(GitRunner, ReadsTakeNoLockAndAChangeWaitsForAHeldOne) {
  const fs::path repo = box.make_repo();
  box.write(repo / "a.txt", "one\n");
  box.commit_all(repo, "first");
  const fs::path index = repo / ".git" / "index", lock = repo / ".git" / "index.lock";
  // Git writes a new index to index.lock and renames it over the old one, so a rewrite shows as
  // another inode even if the contents are the same.
  const auto inode = [&] {
    struct stat st {};
    EXPECT_EQ(::stat(index.c_str(), &st), 0);
    return st.st_ino;
  };
  // The same text, a later time: git's stats of the file in the index are out of date.
  fs::last_write_time(repo / "a.txt", fs::last_write_time(repo / "a.txt") + std::chrono::hours(1));
  const ino_t before = inode();
  EXPECT_TRUE(git::changed_files(repo));
  EXPECT_TRUE(git::change_totals(repo));
  EXPECT_TRUE(git::branch_status(repo));
  EXPECT_TRUE(git::review_diff(repo));
  EXPECT_TRUE(git::change_signature(repo));
  git::repo_info(repo);
  EXPECT_EQ(inode(), before) << "a read wrote the index";

  // A git the user started holds the lock: reads still answer.
  testing_git::write_file(lock, "");
  box.write(repo / "b.txt", "b\n");
  ASSERT_TRUE(git::changed_files(repo));
  // Only b.txt counts: a.txt has a new time but the same text, so it is no change.
  EXPECT_EQ(git::changed_files(repo)->size(), 1u);
  int waits = 0;
  // Clears the hook on every way out, a failed ASSERT included. The hooks below hold references to
  // this test's locals, which are gone once it returns.
  struct Restore {
    ~Restore() { git::detail::set_lock_wait({}); }
  } restore;
  // The user's git ends while the change waits for the second time.
  git::detail::set_lock_wait([&](int attempt) {
    // Attempts count from 0, so the waits see 0 and then 1. The lock goes during the second one,
    // and the third try succeeds.
    EXPECT_EQ(attempt, waits++);
    if (waits == 2) fs::remove(lock);
  });
  auto staged = git::run_checked(repo, {"add", "-A", "--", "."});
  EXPECT_TRUE(staged.ok()) << staged.message();
  EXPECT_EQ(waits, 2);
  EXPECT_EQ(box.git(repo, {"diff", "--cached", "--name-only"}), "b.txt\n");

  // A lock that stays is reported after a bounded number of tries, in git's words.
  testing_git::write_file(lock, "");
  waits = 0;
  git::detail::set_lock_wait([&](int) { ++waits; });
  auto refused = gp::run_git(repo, {"restore", "--staged", "--", "b.txt"});
  ASSERT_FALSE(refused.ok());
  // The hook runs once before each retry, and the git panel's own runner keeps to the same bound
  // as run_checked.
  EXPECT_EQ(waits, git::kLockRetries);
  EXPECT_TRUE(refused.message().starts_with("Unable to create '")) << refused.message();
  EXPECT_NE(refused.message().find("index.lock': File exists."), std::string::npos)
      << refused.message();
}

// The plain runner cannot tell a missing program from a failed command: both give nothing. The
// checked one says that git did not start, and the length check makes sure a reason follows the
// prefix.
TEST_F(GitRunner, MissingGitIsNoAnswerOrAStartFailure) {
  fs::path repo = box.make_repo();
  EXPECT_FALSE(git::detail::run_program("orvane-no-such-git", repo, {"status"}));
  auto out = git::detail::run_checked_program("orvane-no-such-git", repo, {"status"});
  ASSERT_FALSE(out.ok());
  EXPECT_TRUE(out.message().starts_with("Couldn't run git: ")) << out.message();
  EXPECT_GT(out.message().size(), std::string("Couldn't run git: ").size());
}

TEST_F(GitRunner, GhRunsInTheFolderWithPromptsOff) {
  box.install_fake_gh();
  fs::path repo = box.make_repo();
  box.set_gh_reply("line one\n");
  // The argument "a b" has to arrive as one piece, which shows that no shell splits the command
  // line. The fake gh records its arguments, folder and environment for the checks below.
  auto out = gp::run_gh(repo, {"pr", "view", "--json", "a b"});
  ASSERT_TRUE(out.ok()) << out.message();
  EXPECT_EQ(*out, "line one\n");
  EXPECT_EQ(box.gh_lines("args"), (std::vector<std::string>{"pr", "view", "--json", "a b"}));
  EXPECT_EQ(box.gh_lines("cwd"), std::vector<std::string>{repo.string()});
  EXPECT_EQ(box.gh_lines("env"), (std::vector<std::string>{"GH_PROMPT_DISABLED=1",
                                                           "GIT_TERMINAL_PROMPT=0", "NO_COLOR=1"}));
}

TEST_F(GitRunner, GhFailuresReadAsOneSentence) {
  box.install_fake_gh();
  fs::path repo = box.make_repo();
  // The message is on gh's error output, behind blank lines and X marks, with exit status 1. With
  // both streams empty only "gh failed" remains.
  box.set_gh_reply("", "\n  \nX X HTTP 401: Bad credentials\nmore\n", 1);
  auto out = gp::run_gh(repo, {"repo", "create"});
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.message(), "HTTP 401: Bad credentials");
  box.set_gh_reply("", "", 1);
  EXPECT_EQ(gp::run_gh(repo, {"repo", "create"}).message(), "gh failed");
}

TEST_F(GitRunner, MissingGhGivesTheInstallMessage) {
  fs::path repo = box.make_repo();
  // Where git's runner names the reason for a failed start, this one answers with how to install
  // gh.
  auto out = gp::detail::run_gh_program("orvane-no-such-gh", repo, {"pr", "view"});
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.message(),
            "Publishing needs the GitHub CLI. Install it from cli.github.com and run gh auth "
            "login.");
  // A folder that does not exist is a start failure too.
  box.install_fake_gh();
  EXPECT_EQ(gp::run_gh(box.root() / "missing", {"pr"}).message(), gp::gh_install_message());
}

// The pair runs side by side on a thread of its own; where none can start (a memory or
// task limit) it still gives both answers, one after the other, instead of ending the
// program.
TEST(GitRunPair, WithoutRoomForAThreadBothRunInTurn) {
  if (test_support::kThreadSanitized) GTEST_SKIP() << "ThreadSanitizer needs a thread of its own";
  GitSandbox sandbox;
  const fs::path repo = sandbox.make_repo();
  platform::SpawnOptions options;
  // The helper runs as a separate process, so its limit on threads does not touch the test program
  // itself.
  options.argv = {std::string(ORVANE_TEST_HELPERS_DIR) + "/thread_limit_child", "git-pair",
                  repo.string()};
  auto run = platform::run(options);
  ASSERT_TRUE(run.ok()) << run.message();
  // Checked apart from the exit status because an exception from a failed thread start that nobody
  // catches would abort the helper, which shows up here as a signal.
  EXPECT_EQ(run->status.signal, 0) << run->out;
  EXPECT_TRUE(run->status.success()) << run->out;
  // The first line proves that no thread could start, so the two answers must have come from the
  // fallback. They also keep their order, first and then second.
  EXPECT_EQ(run->out,
            "thread: Resource temporarily unavailable\nfirst: \"true\n\"\nsecond: \"false\n\"\n");
}
