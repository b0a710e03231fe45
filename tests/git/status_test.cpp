#include "git/status.h"

#include <gtest/gtest.h>

#include "support/git_sandbox.h"

using namespace testing_git;
using git::ChangedFile;
using git::FileChangeKind;

namespace {

std::string nul_joined(std::initializer_list<std::string> entries) {
  std::string out;
  for (const std::string& e : entries) out += e + std::string(1, '\0');
  return out;
}

}  // namespace

TEST(BranchHeader, ReadsHeadUpstreamAndCounts) {
  struct Case {
    std::string text;
    git::BranchStatus expected;
  };
  using S = git::BranchStatus;
  for (const Case& c : {
           Case{"# branch.oid abc\n# branch.head main\n# branch.upstream origin/main\n"
                "# branch.ab +2 -0\n",
                S{"main", "origin/main", 2, 0, false}},
           Case{"# branch.head (detached)\n", S{std::nullopt, std::nullopt, 0, 0, false}},
           Case{"# branch.head feature/x\n# branch.ab + -\n", S{"feature/x", std::nullopt, 0, 0}},
           Case{"# branch.head a\n# branch.ab  +3   -4 \n# branch.head b\n", S{"b", {}, 3, 4}},
           Case{"# branch.ab +x -99999999999\n", S{{}, {}, 0, 0}},
           Case{"# branch.head\n1 .M N... 100644 100644 100644 a b file\n", S{"", {}, 0, 0}},
       }) {
    EXPECT_EQ(git::parse_branch_header(c.text), c.expected) << c.text;
  }
}

TEST(StatusEntries, KindsAndFlagsFollowTheCode) {
  struct Case {
    std::string code;
    FileChangeKind kind;
    bool staged;
    bool unstaged;
  };
  for (const Case& c : {Case{"??", FileChangeKind::Untracked, false, true},
                        Case{"AD", FileChangeKind::Deleted, true, true},
                        Case{"MM", FileChangeKind::Modified, true, true},
                        Case{"A ", FileChangeKind::Added, true, false},
                        Case{" M", FileChangeKind::Modified, false, true},
                        Case{"UU", FileChangeKind::Conflicted, false, true},
                        Case{"AA", FileChangeKind::Conflicted, false, true},
                        Case{"DD", FileChangeKind::Conflicted, false, true},
                        Case{"AU", FileChangeKind::Conflicted, false, true},
                        Case{" D", FileChangeKind::Deleted, false, true},
                        Case{"D ", FileChangeKind::Deleted, true, false}}) {
    auto files = git::parse_status_entries(nul_joined({c.code + " f"}), "", "/top");
    ASSERT_EQ(files.size(), 1u) << c.code;
    EXPECT_EQ(files[0].kind, c.kind) << c.code;
    EXPECT_EQ(files[0].staged, c.staged) << c.code;
    EXPECT_EQ(files[0].unstaged, c.unstaged) << c.code;
  }
}

TEST(StatusEntries, RenameConsumesItsOldPathAndPrefixFilters) {
  auto files = git::parse_status_entries(
      nul_joined({"R  sub/new.txt", "sub/old.txt", " M other/a.txt", "?? sub/b c.txt", "x"}),
      "sub/", "/top");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].rel_path.str(), "new.txt");
  EXPECT_EQ(files[0].path, fs::path("/top/sub/new.txt"));
  EXPECT_EQ(files[0].kind, FileChangeKind::Renamed);
  EXPECT_EQ(files[1].rel_path.str(), "b c.txt");
}

TEST(StatusEntries, TopFolderDropsOneComponentPerPrefixLevel) {
  EXPECT_EQ(git::top_from_prefix("/a/b/c", ""), fs::path("/a/b/c"));
  EXPECT_EQ(git::top_from_prefix("/a/b/c", "c/"), fs::path("/a/b"));
  EXPECT_EQ(git::top_from_prefix("/a/b/c/", "b/c/"), fs::path("/a"));
  EXPECT_EQ(git::top_from_prefix("/a", "x/y/z/"), fs::path("/a"));
}

TEST(Numstat, SumsCountsAndSkipsBinaryFields) {
  git::ChangeTotals totals;
  git::add_numstat("3\t1\ta.txt\n-\t-\timg.png\n10\t0\tb c.txt\nbroken\n", totals);
  EXPECT_EQ(totals, (git::ChangeTotals{13, 1}));
  git::ChangeTotals wrapping{4294967295u, 0};
  git::add_numstat("2\t0\tx\n", wrapping);
  EXPECT_EQ(wrapping.added, 1u);
}

class WorkingTree : public ::testing::Test {
 protected:
  GitSandbox box;
};

TEST_F(WorkingTree, OutsideARepositoryEveryReaderGivesNone) {
  fs::path plain = box.root() / "plain";
  fs::create_directories(plain);
  EXPECT_FALSE(git::branch_status(plain));
  EXPECT_FALSE(git::changed_files(plain));
  EXPECT_FALSE(git::change_totals(plain));
  EXPECT_FALSE(git::current_branch(plain));
}

TEST_F(WorkingTree, RepositoryWithoutCommitsCountsUntrackedFilesOnly) {
  fs::path repo = box.make_repo();
  box.write(repo / "three.txt", "a\nb\nc");  // no final line feed
  box.write(repo / "empty.txt", "");
  box.write(repo / "bin.dat", std::string("x\0y\n", 4));
  box.write(repo / "big.txt", std::string((8u << 20) + 1, '\n'));
  box.write(repo / "exact.txt", std::string(8u << 20, '\n'));
  fs::create_symlink("three.txt", repo / "link.txt");
  fs::create_symlink("gone.txt", repo / "dangling.txt");
  box.write(box.root() / "outside.txt", "s\ne\nc\nr\ne\nt\n");
  fs::create_symlink(box.root() / "outside.txt", repo / "outside-link");
  auto status = git::branch_status(repo);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->head, "main");
  EXPECT_FALSE(status->upstream);
  EXPECT_FALSE(status->has_remote);
  auto totals = git::change_totals(repo);
  ASSERT_TRUE(totals);
  // A link adds the one line of its text, as git sees it, never its target's lines.
  EXPECT_EQ(totals->added, 3u + 1u + 1u + 1u + (8u << 20));
  EXPECT_EQ(git::untracked_file_lines(repo / "outside-link"), 1u);
  EXPECT_EQ(totals->removed, 0u);
  EXPECT_EQ(git::current_branch(repo), "main");
}

TEST_F(WorkingTree, TotalsAddDiffCountsToUntrackedLines) {
  fs::path repo = box.make_repo();
  box.write(repo / "a.txt", "1\n2\n3\n");
  box.commit_all(repo, "first");
  box.write(repo / "a.txt", "1\nchanged\n3\nnew\n");
  box.write(repo / "new.txt", "x\ny\n");
  auto totals = git::change_totals(repo);
  ASSERT_TRUE(totals);
  EXPECT_EQ(*totals, (git::ChangeTotals{4, 1}));
}

TEST_F(WorkingTree, DetachedHeadHasNoBranchAndAShortLabel) {
  fs::path repo = box.make_repo();
  box.write(repo / "a.txt", "1\n");
  std::string hash = box.commit_all(repo, "first");
  box.git(repo, {"switch", "-q", "--detach", "HEAD"});
  auto status = git::branch_status(repo);
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->head);
  EXPECT_EQ(git::current_branch(repo), hash.substr(0, 7));
}

TEST_F(WorkingTree, UpstreamAheadCountsAndRemotes) {
  fs::path bare = box.make_bare();
  fs::path repo = box.make_repo();
  box.write(repo / "a.txt", "1\n");
  box.commit_all(repo, "first");
  box.git(repo, {"remote", "add", "origin", bare.string()});
  box.git(repo, {"push", "-q", "-u", "origin", "main"});
  box.write(repo / "a.txt", "2\n");
  box.commit_all(repo, "second");
  box.write(repo / "a.txt", "3\n");
  box.commit_all(repo, "third");
  auto status = git::branch_status(repo);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, (git::BranchStatus{"main", "origin/main", 2, 0, true}));
}

TEST_F(WorkingTree, SubfolderProjectSeesOnlyItsFiles) {
  fs::path repo = box.make_repo();
  box.write(repo / "app" / "main.c", "int x;\n");
  box.write(repo / "top.txt", "t\n");
  box.commit_all(repo, "first");
  box.write(repo / "app" / "main.c", "int y;\n");
  box.write(repo / "top.txt", "changed\n");
  box.write(repo / "app" / "lib" / "new.h", "n\n");
  auto files = git::changed_files(repo / "app");
  ASSERT_TRUE(files);
  ASSERT_EQ(files->size(), 2u);
  // git lists a new folder, not the files in it.
  EXPECT_EQ((*files)[0].rel_path.str(), "lib/");
  EXPECT_EQ((*files)[0].path, repo / "app" / "lib/");
  EXPECT_EQ((*files)[0].kind, FileChangeKind::Untracked);
  EXPECT_EQ((*files)[1].rel_path.str(), "main.c");
  EXPECT_EQ((*files)[1].path, repo / "app" / "main.c");
  // A subfolder has no ".git/HEAD" of its own: the label comes from git.
  EXPECT_EQ(git::current_branch(repo / "app"), "main");
  auto totals = git::change_totals(repo / "app");
  ASSERT_TRUE(totals);
  EXPECT_EQ(*totals, (git::ChangeTotals{2, 1}));
}

TEST_F(WorkingTree, RenamesAndAwkwardNamesAreListedOnceInByteOrder) {
  fs::path repo = box.make_repo();
  box.write(repo / "old name.txt", "same content\nmore\nlines\n");
  box.write(repo / "b.txt", "b\n");
  box.write(repo / "dir" / "a.txt", "d\n");
  box.commit_all(repo, "first");
  box.git(repo, {"mv", "old name.txt", "new name.txt"});
  box.write(repo / "tab\there.txt", "t\n");
  box.write(repo / "\xC3\xA9t\xC3\xA9.txt", "e\n");
  box.write(repo / "Zed.txt", "z\n");
  box.write(repo / "dir" / "a.txt", "changed\n");
  box.write(repo / "dir.txt", "d\n");
  auto files = git::changed_files(repo);
  ASSERT_TRUE(files);
  std::vector<std::string> names;
  for (const ChangedFile& f : *files) names.push_back(f.rel_path.str());
  EXPECT_EQ(names, (std::vector<std::string>{"Zed.txt", "dir.txt", "dir/a.txt", "new name.txt",
                                             "tab\there.txt", "\xC3\xA9t\xC3\xA9.txt"}));
  EXPECT_EQ((*files)[3].kind, FileChangeKind::Renamed);
  EXPECT_TRUE((*files)[3].staged);
  EXPECT_EQ((*files)[4].path, repo / "tab\there.txt");
}

TEST_F(WorkingTree, MergeConflictIsConflictedAndUnstaged) {
  fs::path repo = box.make_repo();
  box.write(repo / "a.txt", "base\n");
  box.commit_all(repo, "base");
  box.git(repo, {"switch", "-q", "-c", "other"});
  box.write(repo / "a.txt", "other\n");
  box.commit_all(repo, "other");
  box.git(repo, {"switch", "-q", "main"});
  box.write(repo / "a.txt", "mine\n");
  box.commit_all(repo, "mine");
  EXPECT_FALSE(box.try_git(repo, {"merge", "-q", "other"}).status.success());
  auto files = git::changed_files(repo);
  ASSERT_TRUE(files);
  ASSERT_EQ(files->size(), 1u);
  EXPECT_EQ((*files)[0].kind, FileChangeKind::Conflicted);
  EXPECT_FALSE((*files)[0].staged);
  EXPECT_TRUE((*files)[0].unstaged);
  EXPECT_EQ(git::label((*files)[0].kind), "merge conflict");
}
