#include "git/repository.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "git/runner.h"
#include "git/status.h"
#include "support/git_sandbox.h"
#include "workspace/git_refresh.h"

using namespace testing_git;

namespace {

class GitRepository : public ::testing::Test {
 protected:
  // A command line that leaves `marker` behind, as a project's configuration could name.
  std::string touch(const fs::path& marker) const { return "touch '" + marker.string() + "'"; }

  void plant_repository(const fs::path& folder) { box.plant_repository(folder, touch(marker)); }

  GitSandbox box;
  fs::path marker = box.root() / "ran";
};

TEST_F(GitRepository, IsTheNearestFolderHoldingAGitEntry) {
  const fs::path repo = box.make_repo();
  fs::create_directories(repo / "a" / "b");
  EXPECT_EQ(git::find_repository(repo / "a" / "b"), (git::Repository{repo, repo / ".git", true}));
  EXPECT_EQ(git::find_repository(repo), (git::Repository{repo, repo / ".git", true}));
  // A ".git" file, as a submodule or a linked work tree has, and a link to the folder.
  box.write(repo / "a" / ".git", "gitdir: ../.git\n");
  EXPECT_EQ(git::find_repository(repo / "a" / "b"),
            (git::Repository{repo / "a", repo / "a" / ".git", true}));
  fs::create_directories(box.root() / "linked");
  fs::create_directory_symlink(repo / ".git", box.root() / "linked" / ".git");
  EXPECT_EQ(git::find_repository(box.root() / "linked"),
            (git::Repository{box.root() / "linked", box.root() / "linked" / ".git", true}));
  // HEAD, objects/ and refs/ are a repository to git, but not one the editor uses.
  plant_repository(box.root() / "plain");
  EXPECT_FALSE(git::find_repository(box.root() / "plain"));
}

// git trusts a repository of another account only where the user said so: the editor
// leaves that check to git rather than pointing git at it.
TEST_F(GitRepository, AnotherAccountsRepositoryIsLeftToGitsOwnCheck) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder away takes root";
  const fs::path repo = box.make_repo();
  box.git(repo, {"config", "core.fsmonitor", touch(marker) + "; false"});
  box.write(repo / "a.txt", "a\n");
  for (const auto& entry : fs::recursive_directory_iterator(repo))
    ASSERT_EQ(::lchown(entry.path().c_str(), 4321, 4321), 0);
  ASSERT_EQ(::lchown(repo.c_str(), 4321, 4321), 0);
  std::optional<git::Repository> found = git::find_repository(repo);
  ASSERT_TRUE(found);
  EXPECT_FALSE(found->owned);
  EXPECT_FALSE(git::changed_files(repo));
  EXPECT_FALSE(fs::exists(marker));
  box.git(box.root(), {"config", "--global", "--add", "safe.directory", repo.string()});
  EXPECT_TRUE(git::changed_files(repo, git::UntrackedFolders::AsFiles));
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(GitRepository, GitFoldersAreWhereGitSaysTheyAre) {
  const fs::path repo = box.make_repo();
  fs::create_directories(repo / "sub");
  const git::GitFolders plain{repo / ".git", repo / ".git", repo / ".git" / "hooks"};
  EXPECT_EQ(git::git_folders(repo), plain);
  EXPECT_EQ(git::git_folders(repo / "sub"), plain);
  // Kept until forgotten; then the hooks are where core.hooksPath puts them.
  box.git(repo, {"config", "core.hooksPath", ".githooks"});
  EXPECT_EQ(git::git_folders(repo), plain);
  git::forget_git_folders(repo);
  EXPECT_EQ(git::git_folders(repo)->hooks, repo / ".githooks");
  git::forget_git_folders(repo / "sub");
  EXPECT_EQ(git::git_folders(repo / "sub")->hooks, repo / ".githooks");
  // The project's git refresh asks again.
  box.git(repo, {"config", "core.hooksPath", "tools/hooks"});
  (void)workspace::project::read_git_state(repo, 1);
  EXPECT_EQ(git::git_folders(repo)->hooks, repo / "tools" / "hooks");

  const fs::path separate = box.root() / "separate";
  fs::create_directories(separate);
  box.git(separate, {"init", "-q", "--separate-git-dir=" + (separate / "store").string()});
  EXPECT_EQ(git::git_folders(separate), (git::GitFolders{separate / "store", separate / "store",
                                                         separate / "store" / "hooks"}));
  EXPECT_FALSE(git::git_folders(box.root()));
}

TEST(GitFoldersOutput, NeedsAllThreeAndTakesRelativeOnesFromTheFolder) {
  EXPECT_EQ(git::parse_git_folders("/p/sub", "/p/.git\n../.git\n../.githooks\n"),
            (git::GitFolders{"/p/.git", "/p/.git", "/p/.githooks"}));
  EXPECT_FALSE(git::parse_git_folders("/p", "/p/.git\n.git\n"));
  EXPECT_FALSE(git::parse_git_folders("/p", ""));
}

}  // namespace
