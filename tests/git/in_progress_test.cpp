/*
 * Checks how an unfinished merge, cherry-pick or revert is recognised and described. The first
 * test feeds status text straight to the sentence parser; the second provokes real conflicts in a
 * sandbox, reads the repository summary, then aborts and reads it again. One repository serves all
 * three operations, so each abort has to leave it ready for the next.
 */
#include "git/in_progress.h"

#include <gtest/gtest.h>

#include "git/repo_info.h"
#include "support/git_sandbox.h"

using namespace testing_git;
using Kind = git::InProgress::Kind;

TEST(InProgressStatus, TakesGitsSentenceAfterTheBranchAndTrackingLines) {
  struct Case {
    std::string status;
    // Tells the parser whether a tracking block stands between the branch line and git's sentence,
    // which it then has to pass over.
    bool upstream;
    std::string sentence;
  };
  // The expected sentence is free of line endings, for CRLF input too, and is empty when nothing
  // follows the branch line.
  for (const Case& c : {
           Case{"On branch main\nAll conflicts fixed but you are still merging.\n\n", false,
                "All conflicts fixed but you are still merging."},
           Case{"On branch main\nYour branch is ahead of 'origin/main' by 1 commit.\n\n"
                "All conflicts fixed but you are still merging.\n\nUntracked files not listed\n",
                true, "All conflicts fixed but you are still merging."},
           // A diverged branch's tracking block has two lines.
           Case{"On branch main\nYour branch and 'origin/main' have diverged,\nand have 1 and 2 "
                "different commits each, respectively.\n\nYou have unmerged paths.\n\nUnmerged "
                "paths:\n\tboth modified:   f\n",
                true, "You have unmerged paths."},
           Case{"HEAD detached at 1a2b3c4\nYou are currently reverting commit 60067b0.\n\n"
                "Changes to be committed:\n\tmodified:   f\n",
                false, "You are currently reverting commit 60067b0."},
           // Hints, when a configuration shows them anyway, are not the statement.
           Case{"On branch other\r\nYou are currently cherry-picking commit ab3979a.\r\n  (all "
                "conflicts fixed: run \"git cherry-pick --continue\")\r\n\r\nnothing to commit\r\n",
                false, "You are currently cherry-picking commit ab3979a."},
           Case{"On branch main\n", false, ""},
           Case{"", true, ""},
       }) {
    EXPECT_EQ(git::parse_status_sentence(c.status, c.upstream), c.sentence) << c.status;
  }
}

// A merge, a cherry-pick and a revert each stopped on a conflict in a real repository;
// the summary names each with git's sentence, and none once it is concluded or aborted.
TEST(InProgress, ReadsEachStoppedOperationFromGit) {
  GitSandbox box;
  const fs::path repo = box.make_repo();
  box.write(repo / "f.txt", "base\n");
  box.commit_all(repo, "base");
  box.git(repo, {"switch", "-q", "-c", "feature"});
  box.write(repo / "f.txt", "feature\n");
  const std::string feature = box.commit_all(repo, "feature");
  box.git(repo, {"switch", "-q", "main"});
  box.write(repo / "f.txt", "main\n");
  // The same line now differs on both branches, so merging or cherry-picking feature conflicts.
  // The hash is kept for the revert case.
  const std::string on_main = box.commit_all(repo, "main");
  EXPECT_EQ(git::repo_info(repo).in_progress, std::nullopt);

  struct Case {
    std::vector<std::string> start;
    Kind kind;
    // Serves as the git subcommand to abort with and as the label in failure messages.
    std::string abort;
  };
  for (const Case& c : {Case{{"merge", "-q", "feature"}, Kind::Merge, "merge"},
                        Case{{"cherry-pick", feature}, Kind::CherryPick, "cherry-pick"},
                        Case{{"revert", "--no-edit", on_main}, Kind::Revert, "revert"}}) {
    // Reverting the newest commit would apply without a conflict. Another change to the same line
    // on top of it makes the revert stop.
    if (c.kind == Kind::Revert) {
      box.write(repo / "f.txt", "later\n");
      box.commit_all(repo, "later");
    }
    // The command has to fail, because the conflict is what leaves the operation open.
    EXPECT_FALSE(box.try_git(repo, c.start).status.success()) << c.abort;
    const auto under_way = git::repo_info(repo).in_progress;
    ASSERT_TRUE(under_way) << c.abort;
    EXPECT_EQ(under_way->kind, c.kind);
    EXPECT_FALSE(under_way->message.empty()) << c.abort;
    box.git(repo, {c.abort, "--abort"});
    EXPECT_EQ(git::repo_info(repo).in_progress, std::nullopt) << c.abort;
  }
}
