// What files in a project cannot make the editor's own git do: take a folder the project
// holds for a repository, or run a program the repository's configuration names.
#include <gtest/gtest.h>

#include "git/commit_files.h"
#include "git/history.h"
#include "git/review_diff.h"
#include "git/runner.h"
#include "git/signatures.h"
#include "git/status.h"
#include "support/git_sandbox.h"

using namespace testing_git;

namespace {

class ProjectFiles : public ::testing::Test {
 protected:
  // A command line that leaves `marker` behind, as a project's configuration could name.
  std::string touch(const fs::path& marker) const { return "touch '" + marker.string() + "'"; }

  void plant_repository(const fs::path& folder) { box.plant_repository(folder, touch(marker)); }

  // Every read the editor makes of a repository.
  void read_everything(const fs::path& folder) {
    (void)git::changed_files(folder);
    (void)git::changed_files(folder, git::UntrackedFolders::AsFiles);
    (void)git::change_totals(folder);
    (void)git::branch_status(folder);
    (void)git::current_branch(folder);
    (void)git::review_diff(folder);
    (void)git::change_signature(folder);
    (void)git::head_signature(folder);
    (void)git::run_history_load(folder);
    if (auto head = git::run(folder, {"rev-parse", "HEAD"})) {
      std::string hash = *head;
      while (!hash.empty() && hash.back() == '\n') hash.pop_back();
      (void)git::commit_files(folder, hash);
    }
  }

  GitSandbox box;
  fs::path marker = box.root() / "ran";
};

TEST_F(ProjectFiles, APlantedRepositoryIsNeverReadAndRunsNothing) {
  const fs::path plain = box.root() / "plain";
  plant_repository(plain);
  box.write(plain / "a.txt", "a\n");
  ASSERT_TRUE(box.try_git(plain, {"status"}).status.success()) << "git itself takes it";
  ASSERT_TRUE(fs::exists(marker)) << "git itself runs its command";
  fs::remove(marker);

  EXPECT_FALSE(git::changed_files(plain));
  EXPECT_FALSE(git::change_totals(plain));
  EXPECT_FALSE(git::repository_on_disk(plain));
  read_everything(plain);
  // A change in such a folder is refused by git rather than run there.
  EXPECT_FALSE(git::run_checked(plain, {"status"}).ok());
  EXPECT_FALSE(fs::exists(marker));
}

// A package folder of a larger repository opened alone: the planted files are its own
// files, and the repository above is the one read.
TEST_F(ProjectFiles, APlantedRepositoryInAPackageFolderLeavesTheOneAboveInCharge) {
  const fs::path repo = box.make_repo();
  box.write(repo / "pkg" / "a.txt", "a\n");
  box.commit_all(repo, "first");
  box.write(repo / "pkg" / "a.txt", "b\n");
  plant_repository(repo / "pkg");
  auto files = git::changed_files(repo / "pkg", git::UntrackedFolders::AsFiles);
  ASSERT_TRUE(files);
  std::vector<std::string> listed;
  for (const git::ChangedFile& f : *files) listed.push_back(std::string(f.rel_path.view()));
  EXPECT_EQ(listed, (std::vector<std::string>{"HEAD", "a.txt", "config", "objects/info/keep",
                                              "refs/heads/keep"}));
  read_everything(repo / "pkg");
  auto committed = git::run_checked(repo / "pkg", {"commit", "-q", "-am", "second"});
  EXPECT_TRUE(committed.ok()) << committed.message();
  EXPECT_EQ(box.git(repo, {"log", "-1", "--format=%s"}), "second\n");
  EXPECT_FALSE(fs::exists(marker));
}

// The repository's own configuration names programs for what reads consult: none of
// them runs on the editor's reads, which still answer.
TEST_F(ProjectFiles, ReadsRunNoProgramTheConfigurationNames) {
  const fs::path repo = box.make_repo();
  box.write(repo / "a.txt", "one\n");
  box.write(repo / ".gitattributes", "*.txt diff=shown\n");
  box.commit_all(repo, "first");
  box.write(repo / "a.txt", "two\n");
  struct Key {
    const char* key;
    std::string value;
  };
  const Key keys[] = {
      {"core.fsmonitor", touch(marker) + "; false"},
      {"diff.external", touch(marker)},
      {"diff.shown.textconv", touch(marker) + "; cat"},
      {"diff.shown.command", touch(marker)},
  };
  for (const Key& k : keys) {
    SCOPED_TRACE(k.key);
    box.git(repo, {"config", k.key, k.value});
    fs::remove(marker);
    read_everything(repo);
    EXPECT_FALSE(fs::exists(marker));
    auto diff = git::review_diff(repo);
    ASSERT_TRUE(diff);
    ASSERT_EQ(diff->size(), 1u);
    box.git(repo, {"config", "--unset", k.key});
  }
}

// git looks into each submodule on a status of the repository above, with the
// submodule's own configuration: what the editor turns off holds there too.
TEST_F(ProjectFiles, ASubmodulesMonitorDoesNotRunOnTheStatusAbove) {
  const fs::path inner = box.make_repo("inner");
  box.write(inner / "x.txt", "x\n");
  box.commit_all(inner, "inner");
  const fs::path repo = box.make_repo();
  box.git(repo,
          {"-c", "protocol.file.allow=always", "submodule", "-q", "add", inner.string(), "sm"});
  box.commit_all(repo, "with a submodule");
  box.git(repo / "sm", {"config", "core.fsmonitor", touch(marker) + "; false"});
  box.write(repo / "sm" / "x.txt", "y\n");
  auto files = git::changed_files(repo);
  ASSERT_TRUE(files);
  ASSERT_EQ(files->size(), 1u);
  EXPECT_EQ((*files)[0].rel_path.view(), "sm");
  read_everything(repo);
  EXPECT_FALSE(fs::exists(marker));
}

}  // namespace
