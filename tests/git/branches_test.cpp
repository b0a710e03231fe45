/*
 * Checks how a branch listing becomes git::Branch values and how typed text becomes a branch name.
 * The listing is tested from two sides: hand-built records pin down each field and the rules for
 * hiding remote branches, and a real repository with a bare remote shows that the git command and
 * the parser agree. The name tests are a table of typed text and expected result.
 */
#include "git/branches.h"

#include <gtest/gtest.h>

#include "support/git_sandbox.h"

using namespace testing_git;

namespace {

std::string line(std::initializer_list<std::string> fields) {
  return nul_separated(fields) + "\n";
}

std::vector<std::string> names(const std::vector<git::Branch>& branches) {
  std::vector<std::string> out;
  for (const auto& b : branches) out.push_back(b.name);
  return out;
}

}  // namespace

// A record's fields are full ref, current mark, upstream, tracking text, commit time and subject.
// The origin/main entry is hidden because main tracks it. The upstream/topic and upstream/short
// entries are hidden because a local branch has the same short name, whichever remote it tracks.
// Tags, a remote's HEAD and the three-field "few" record are dropped too.
TEST(BranchList, ParsesFieldsAndHidesTrackedOrTwinnedRemotes) {
  std::string output =
      line({"refs/heads/main", "*", "origin/main", "ahead 3, behind 2", "1700000000", "Fix: x"}) +
      line({"refs/heads/topic", " ", "origin/topic", "behind 5", "+1690000000", "t"}) +
      line({"refs/heads/gone", " ", "origin/gone", "gone", "-5", ""}) +
      line({"refs/heads/short", " ", "", "", "x"}) +  // five fields: subject empty
      line({"refs/remotes/origin/main", " ", "", "", "1", "m"}) +
      line({"refs/remotes/origin/HEAD", " ", "", "", "1", "h"}) +
      line({"refs/remotes/origin/feature", " ", "", "", "1", "f"}) +
      line({"refs/remotes/upstream/topic", " ", "", "", "1", "u"}) +
      line({"refs/remotes/upstream/short", " ", "", "", "1", "u"}) +
      line({"refs/tags/v1", " ", "", "", "1", "tag"}) + line({"refs/heads/few", "*", ""}) +
      line({"refs/heads/ahead", " ", "o/a", "ahead 99999999999, ahead 4", "1", "s", "extra"});
  auto branches = git::parse_branch_list(output);
  // Local branches come first even when read later: "ahead" is the last input record, yet it
  // precedes origin/feature.
  EXPECT_EQ(names(branches), (std::vector<std::string>{"main", "topic", "gone", "short", "ahead",
                                                       "origin/feature"}));
  EXPECT_EQ(branches[0],
            (git::Branch{"main", false, true, "origin/main", 3, 2, 1700000000, "Fix: x"}));
  EXPECT_EQ(branches[1].behind, 5u);
  EXPECT_EQ(branches[1].ahead, 0u);
  // The leading plus sign in the input is accepted.
  EXPECT_EQ(branches[1].committer_date, 1690000000);
  EXPECT_FALSE(branches[1].current);
  // An upstream that is gone has nothing to count against, so both counts stay zero.
  EXPECT_EQ(branches[2].ahead + branches[2].behind, 0u);
  EXPECT_EQ(branches[2].committer_date, -5);
  EXPECT_EQ(branches[3].committer_date, 0);
  EXPECT_EQ(branches[3].subject, "");
  EXPECT_FALSE(branches[3].upstream);
  EXPECT_EQ(branches[4].ahead, 4u);  // the later piece wins
  // A seventh field is ignored and does not leak into the subject.
  EXPECT_EQ(branches[4].subject, "s");
  EXPECT_TRUE(branches[5].remote);
}

TEST(BranchList, RealRepositoryWithRemote) {
  GitSandbox box;
  fs::path bare = box.make_bare();
  fs::path repo = box.make_repo();
  box.write(repo / "a.txt", "1\n");
  box.commit_all(repo, "first", 1700000000);
  box.git(repo, {"remote", "add", "origin", bare.string()});
  box.git(repo, {"push", "-q", "-u", "origin", "main"});
  box.git(repo, {"switch", "-q", "-c", "feature"});
  box.write(repo / "a.txt", "2\n");
  box.commit_all(repo, "feature work", 1700000100);
  box.git(repo, {"push", "-q", "origin", "feature"});
  // git refuses to delete the branch that is checked out, so main has to be current before feature
  // is removed.
  box.git(repo, {"switch", "-q", "main"});
  // With the local branch deleted, only the remote-tracking ref is left, which is the kind of
  // remote entry the list keeps.
  box.git(repo, {"branch", "-q", "-D", "feature"});
  // Creates refs/remotes/origin/HEAD, which must not show up in the list below.
  box.git(repo, {"remote", "set-head", "origin", "main"});
  auto branches = git::list_branches(repo);
  ASSERT_EQ(names(branches), (std::vector<std::string>{"main", "origin/feature"}));
  EXPECT_TRUE(branches[0].current);
  EXPECT_EQ(branches[0].upstream, "origin/main");
  EXPECT_EQ(branches[0].committer_date, 1700000000);
  EXPECT_EQ(branches[1].subject, "feature work");
  EXPECT_FALSE(branches[1].current);

  // On a detached HEAD no branch is checked out, so none may be marked current.
  box.git(repo, {"switch", "-q", "--detach", "HEAD"});
  for (const auto& b : git::list_branches(repo)) EXPECT_FALSE(b.current) << b.name;

  fs::path plain = box.root() / "plain";
  fs::create_directories(plain);
  EXPECT_TRUE(git::list_branches(plain).empty());
}

TEST(SanitizeBranchName, TurnsTypedTextIntoAName) {
  struct Case {
    std::string typed;
    std::string name;
  };
  // Runs of blanks and dashes shrink to one dash, so "a - b" gives "a-b". Repeated dots or slashes
  // shrink to one, and dots, dashes and slashes are trimmed from both ends. The .lock ending is
  // removed repeatedly. An empty result is possible, as "~^:" shows, so a caller has to expect it.
  for (const Case& c : {
           Case{"  fix login  bug ", "fix-login-bug"}, Case{"a - b\t\tc", "a-b-c"}, Case{"~^:", ""},
           Case{"", ""}, Case{"one...two", "one.two"}, Case{"feature//x", "feature/x"},
           Case{"release.lock", "release"}, Case{"release.lock.lock", "release"},
           Case{"/.-name-./", "name"}, Case{"-x.lock", "x"},
           Case{"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC", "caf\xC3\xA9-\xE6\x97\xA5\xE6\x9C\xAC"},
           Case{"a\xC2\xA0"
                "b\xE3\x80\x80"
                "c\xC2\x85"
                "d",
                "a-b-c-d"},
           Case{"bell\x07"
                "del\x7F"
                "c1\xC2\x9A"
                "end",
                "belldelc1end"},
           Case{"what?*[x]\\y", "whatx]y"},
           Case{"user@{u}", "user@{u}"},  // git itself refuses this one later
       }) {
    EXPECT_EQ(git::sanitize_branch_name(c.typed), c.name) << c.typed;
  }
}
