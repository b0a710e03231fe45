#include "git/signatures.h"

#include <gtest/gtest.h>

#include "support/git_sandbox.h"

using namespace testing_git;

namespace {

std::string nul_joined(std::initializer_list<std::string> entries) {
  std::string out;
  for (const std::string& e : entries) out += e + std::string(1, '\0');
  return out;
}

TEST(StampedPaths, ChangedWorkingCopiesThenTheFirstNewFiles) {
  const std::string status = nul_joined({
      "# branch.oid 0123",
      "1 .M N... 100644 100644 100644 aaa aaa edited.txt",
      "1 M. N... 100644 100644 100644 aaa bbb staged only.txt",
      "2 RM N... 100644 100644 100644 aaa bbb R100 moved.txt",
      "old.txt",
      "u UU N... 100644 100644 100644 100644 a b c both.txt",
      "? new 1.txt",
      "? new2.txt",
      "? new3.txt",
  });
  const std::vector<std::string_view> want = {"edited.txt", "moved.txt", "both.txt", "new 1.txt",
                                              "new2.txt"};
  EXPECT_EQ(git::stamped_paths(status, 2), want);
}

class Signatures : public ::testing::Test {
 protected:
  GitSandbox box;
};

TEST_F(Signatures, MoveWithWhatTheViewsShowAndOnlyThen) {
  const fs::path repo = box.make_repo();
  box.write(repo / "a.txt", "1\n");
  box.commit_all(repo, "Start");
  const auto changes = [&] { return git::change_signature(repo); };
  const auto head = [&] { return git::head_signature(repo); };
  EXPECT_FALSE(git::change_signature(box.root() / "nowhere"));

  auto c = changes();
  auto h = head();
  ASSERT_TRUE(c);
  EXPECT_EQ(changes(), c);
  EXPECT_EQ(head(), h);

  // A changed file, then the same file changed again (its status line stays).
  box.write(repo / "a.txt", "2\n");
  EXPECT_NE(changes(), c);
  c = changes();
  box.write(repo / "a.txt", "22\n");
  EXPECT_NE(changes(), c);
  c = changes();
  // A new file inside a new folder.
  box.write(repo / "data" / "x.txt", "x\n");
  EXPECT_NE(changes(), c);
  EXPECT_EQ(head(), h);

  // A commit with the tree left as it was, a branch checked out at the same commit.
  box.git(repo, {"commit", "-q", "--allow-empty", "-m", "Empty"});
  EXPECT_NE(head(), h);
  h = head();
  box.git(repo, {"switch", "-q", "-c", "topic"});
  EXPECT_NE(head(), h);
}

}  // namespace
