#include "workspace/git_panel/ops.h"

#include <gtest/gtest.h>

#include <functional>

#include "git/branches.h"
#include "git/status.h"
#include "support/git_sandbox.h"
#include "support/own_search_path.h"

using namespace testing_git;
using git::FileChangeKind;
using workspace::git_panel::GitOp;

namespace {

class GitOps : public ::testing::Test {
 protected:
  std::string ok(const GitOp& op, const fs::path& folder) {
    auto result = op.execute(folder);
    EXPECT_TRUE(result.ok()) << result.message();
    return result.ok() ? *result : "";
  }
  std::string fails(const GitOp& op, const fs::path& folder) {
    auto result = op.execute(folder);
    EXPECT_FALSE(result.ok()) << *result;
    return result.ok() ? "" : result.message();
  }
  // "kind staged unstaged" per changed file, in list order.
  std::vector<std::string> changes(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& f : git::changed_files(folder).value_or(std::vector<git::ChangedFile>{}))
      out.push_back(f.rel_path.str() + " " + std::string(git::label(f.kind)) +
                    (f.staged ? " S" : "") + (f.unstaged ? " U" : ""));
    return out;
  }
  git::ChangedFile changed(const fs::path& repo, const std::string& rel) {
    auto files = git::changed_files(repo);
    for (auto& f : files.value_or(std::vector<git::ChangedFile>{}))
      if (f.rel_path == std::string_view(rel)) return f;
    ADD_FAILURE() << rel << " is not changed";
    return {};
  }
  std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  // A repository with one commit of a.txt, plus a bare remote named origin holding main.
  fs::path published_repo() {
    bare = box.make_bare();
    fs::path repo = box.make_repo();
    box.write(repo / "a.txt", "1\n");
    box.commit_all(repo, "first");
    box.git(repo, {"remote", "add", "origin", bare.string()});
    box.git(repo, {"push", "-q", "-u", "origin", "main"});
    return repo;
  }

  GitSandbox box;
  fs::path bare;
};

}  // namespace

TEST_F(GitOps, InitCreatesARepository) {
  fs::path folder = box.root() / "fresh";
  fs::create_directories(folder);
  EXPECT_EQ(ok(GitOp::Init{}, folder), "Created a git repository");
  EXPECT_TRUE(fs::is_directory(folder / ".git"));
}

TEST_F(GitOps, StagingAndUnstagingPaths) {
  fs::path repo = box.make_repo();
  box.write(repo / "a b.txt", "a\n");
  box.write(repo / "c.txt", "c\n");
  // Without commits, unstaging falls back to removing from the index.
  EXPECT_EQ(ok(GitOp::Stage{{repo / "a b.txt"}}, repo), "");
  EXPECT_EQ(changes(repo), (std::vector<std::string>{"a b.txt new file S", "c.txt new file U"}));
  EXPECT_EQ(ok(GitOp::StageAll{}, repo), "");
  EXPECT_EQ(ok(GitOp::UnstageAll{}, repo), "");
  EXPECT_EQ(changes(repo), (std::vector<std::string>{"a b.txt new file U", "c.txt new file U"}));
  box.commit_all(repo, "first");

  box.write(repo / "a b.txt", "changed\n");
  fs::remove(repo / "c.txt");
  EXPECT_EQ(ok(GitOp::Stage{{repo / "a b.txt", repo / "c.txt"}}, repo), "");
  EXPECT_EQ(changes(repo), (std::vector<std::string>{"a b.txt modified S", "c.txt deleted S"}));
  EXPECT_EQ(ok(GitOp::Unstage{{repo / "c.txt"}}, repo), "");
  EXPECT_EQ(changes(repo), (std::vector<std::string>{"a b.txt modified S", "c.txt deleted U"}));
  EXPECT_NE(fails(GitOp::Stage{{box.root() / "outside.txt"}}, repo).find("is outside repository"),
            std::string::npos);
}

TEST_F(GitOps, CommitReportsTheFirstLine) {
  fs::path repo = box.make_repo();
  box.write(repo / "a.txt", "a\n");
  EXPECT_EQ(ok(GitOp::Commit{"Add a\r\n\nLonger body", true}, repo), "Committed “Add a”");
  EXPECT_EQ(box.git(repo, {"log", "-1", "--format=%b"}), "Longer body\n\n");
  EXPECT_TRUE(changes(repo).empty());
  box.write(repo / "b.txt", "b\n");
  box.git(repo, {"add", "b.txt"});
  box.write(repo / "c.txt", "c\n");
  EXPECT_EQ(ok(GitOp::Commit{"Only b", false}, repo), "Committed “Only b”");
  EXPECT_EQ(changes(repo), std::vector<std::string>{"c.txt new file U"});
  // A failing commit after staging leaves everything staged.
  EXPECT_EQ(fails(GitOp::Commit{"", true}, repo), "Aborting commit due to empty commit message.");
  EXPECT_EQ(changes(repo), std::vector<std::string>{"c.txt new file S"});
}

TEST_F(GitOps, DiscardRestoresTrashesOrRefuses) {
  fs::path repo = box.make_repo();
  box.write(repo / "mod.txt", "original\n");
  box.write(repo / "del.txt", "deleted\n");
  box.write(repo / "old.txt", "renamed\n");
  box.commit_all(repo, "first");
  box.write(repo / "mod.txt", "changed\n");
  box.git(repo, {"add", "mod.txt"});
  box.write(repo / "mod.txt", "changed again\n");
  fs::remove(repo / "del.txt");
  box.write(repo / "new.txt", "untracked\n");
  box.write(repo / "added.txt", "staged new\n");
  box.git(repo, {"add", "added.txt"});
  box.git(repo, {"mv", "old.txt", "moved.txt"});

  EXPECT_EQ(ok(GitOp::Discard{{changed(repo, "mod.txt"), changed(repo, "del.txt"),
                               changed(repo, "new.txt"), changed(repo, "added.txt")}},
               repo),
            "");
  EXPECT_EQ(test_support::read_all(repo / "mod.txt"), "original\n");
  EXPECT_EQ(test_support::read_all(repo / "del.txt"), "deleted\n");
  EXPECT_FALSE(fs::exists(repo / "new.txt"));
  EXPECT_FALSE(fs::exists(repo / "added.txt"));
  fs::path trash = box.root() / "home" / ".local" / "share" / "Trash" / "files";
  EXPECT_EQ(test_support::read_all(trash / "new.txt"), "untracked\n");
  EXPECT_EQ(test_support::read_all(trash / "added.txt"), "staged new\n");
  EXPECT_EQ(changes(repo), std::vector<std::string>{"moved.txt renamed S"});

  // The first failure ends the list: files before it stay discarded, later ones stay.
  box.write(repo / "first.txt", "1\n");
  box.write(repo / "mod.txt", "again\n");
  auto files = GitOp::Discard{
      {changed(repo, "first.txt"), changed(repo, "moved.txt"), changed(repo, "mod.txt")}};
  EXPECT_EQ(fails(files, repo), "moved.txt can't be discarded from here");
  EXPECT_FALSE(fs::exists(repo / "first.txt"));
  EXPECT_EQ(test_support::read_all(repo / "mod.txt"), "again\n");
  EXPECT_TRUE(fs::exists(repo / "moved.txt"));
}

TEST_F(GitOps, DiscardOfAConflictIsRefused) {
  git::ChangedFile conflict{box.root() / "x", gui::SharedString("x"), FileChangeKind::Conflicted,
                            false, true};
  EXPECT_EQ(fails(GitOp::Discard{{conflict}}, box.root()), "x can't be discarded from here");
}

TEST_F(GitOps, FetchPullAndPushThroughABareRemote) {
  fs::path repo = published_repo();
  fs::path other = box.root() / "other";
  box.git(box.root(), {"clone", "-q", bare.string(), other.string()});
  box.git(other, {"config", "user.name", "Other"});
  box.git(other, {"config", "user.email", "other@example.com"});
  box.write(other / "a.txt", "from other\n");
  box.commit_all(other, "other change");
  EXPECT_EQ(ok(GitOp::Push{}, other), "Pushed to origin/main");

  EXPECT_EQ(ok(GitOp::Fetch{}, repo), "Fetched");
  EXPECT_EQ(git::branch_status(repo)->behind, 1u);
  EXPECT_EQ(ok(GitOp::Pull{}, repo), "Pulled from origin/main");
  EXPECT_EQ(test_support::read_all(repo / "a.txt"), "from other\n");

  box.git(repo, {"switch", "-q", "-c", "local-only"});
  EXPECT_EQ(fails(GitOp::Pull{}, repo),
            "This branch doesn't track a remote branch yet. Push it first.");
  fs::path plain = box.root() / "plain";
  fs::create_directories(plain);
  EXPECT_EQ(fails(GitOp::Pull{}, plain),
            "This branch doesn't track a remote branch yet. Push it first.");
}

TEST_F(GitOps, PushOfANewBranchPrefersOrigin) {
  fs::path repo = published_repo();
  fs::path up = box.make_bare("up.git");
  box.git(repo, {"remote", "add", "upstream", up.string()});
  box.git(repo, {"switch", "-q", "-c", "topic"});
  EXPECT_EQ(ok(GitOp::Push{}, repo), "Pushed to origin/topic");
  EXPECT_EQ(git::branch_status(repo)->upstream, "origin/topic");

  box.git(repo, {"remote", "remove", "origin"});
  box.git(repo, {"switch", "-q", "-c", "second"});
  EXPECT_EQ(ok(GitOp::Push{}, repo), "Pushed to upstream/second");
  EXPECT_FALSE(box.git(up, {"branch", "--list", "second"}).empty());
}

TEST_F(GitOps, PushRefusalsNeedNoGit) {
  fs::path repo = box.make_repo();
  box.write(repo / "a.txt", "1\n");
  box.commit_all(repo, "first");
  EXPECT_EQ(fails(GitOp::Push{}, repo),
            "This repository has no remote to push to. Add one with git remote add.");
  box.git(repo, {"switch", "-q", "--detach"});
  EXPECT_EQ(fails(GitOp::Push{}, repo), "Check out a branch before pushing.");
  fs::path plain = box.root() / "plain";
  fs::create_directories(plain);
  EXPECT_EQ(fails(GitOp::Push{}, plain), "Check out a branch before pushing.");
}

TEST_F(GitOps, SwitchToLocalAndRemoteBranches) {
  fs::path repo = published_repo();
  box.git(repo, {"switch", "-q", "-c", "feature/x"});
  box.git(repo, {"push", "-q", "origin", "feature/x"});
  box.git(repo, {"switch", "-q", "main"});
  box.git(repo, {"branch", "-q", "-D", "feature/x"});
  box.git(repo, {"branch", "-q", "local"});

  auto branch = [](std::string name, bool remote) {
    git::Branch b;
    b.name = std::move(name);
    b.remote = remote;
    return b;
  };
  git::Branch local = branch("local", false);
  EXPECT_EQ(ok(GitOp::Switch{local}, repo), "Switched to local");
  EXPECT_EQ(git::current_branch(repo), "local");
  git::Branch remote = branch("origin/feature/x", true);
  EXPECT_EQ(ok(GitOp::Switch{remote}, repo), "Switched to feature/x, tracking origin/feature/x");
  EXPECT_EQ(git::branch_status(repo)->upstream, "origin/feature/x");
  EXPECT_EQ(fails(GitOp::Switch{branch("nowhere", false)}, repo), "Invalid reference: nowhere");
}

TEST_F(GitOps, CreateBranchSanitisesAndChecksTheName) {
  fs::path repo = box.make_repo();
  box.write(repo / "a.txt", "1\n");
  std::string first = box.commit_all(repo, "first");
  box.write(repo / "a.txt", "2\n");
  box.commit_all(repo, "second");

  EXPECT_EQ(ok(GitOp::CreateBranch{"  new feature ", std::nullopt}, repo),
            "Created and switched to new-feature");
  EXPECT_EQ(git::current_branch(repo), "new-feature");
  EXPECT_EQ(ok(GitOp::CreateBranch{"from first", first}, repo),
            "Created and switched to from-first");
  EXPECT_EQ(box.head(repo), first);
  EXPECT_EQ(fails(GitOp::CreateBranch{"~^:", std::nullopt}, repo),
            "That isn't a name git can use for a branch.");
  EXPECT_EQ(fails(GitOp::CreateBranch{"a@{b", std::nullopt}, repo),
            "“a@{b” isn't a name git can use for a branch.");
  EXPECT_EQ(fails(GitOp::CreateBranch{"new feature", std::nullopt}, repo),
            "A branch named 'new-feature' already exists");
}

TEST_F(GitOps, DeleteBranchKeepsUnmergedWork) {
  fs::path repo = box.make_repo();
  box.write(repo / "a.txt", "1\n");
  box.commit_all(repo, "first");
  box.git(repo, {"branch", "-q", "merged"});
  box.git(repo, {"switch", "-q", "-c", "unmerged"});
  box.write(repo / "a.txt", "2\n");
  box.commit_all(repo, "work");
  box.git(repo, {"switch", "-q", "main"});

  EXPECT_EQ(ok(GitOp::DeleteBranch{"merged"}, repo), "Deleted merged");
  EXPECT_EQ(fails(GitOp::DeleteBranch{"unmerged"}, repo),
            "unmerged has commits that aren't merged anywhere yet, so it was kept.");
  EXPECT_FALSE(box.git(repo, {"branch", "--list", "unmerged"}).empty());
  EXPECT_EQ(fails(GitOp::DeleteBranch{"nope"}, repo), "Branch 'nope' not found.");
}

TEST_F(GitOps, StashPushPopAndDrop) {
  fs::path repo = box.make_repo();
  box.write(repo / "a.txt", "1\n");
  box.commit_all(repo, "first");
  box.write(repo / "a.txt", "2\n");
  box.write(repo / "new.txt", "n\n");
  EXPECT_EQ(ok(GitOp::Stash{}, repo), "Stashed your changes");
  EXPECT_TRUE(changes(repo).empty());  // untracked files went too
  EXPECT_EQ(ok(GitOp::StashPop{"stash@{0}"}, repo), "Brought the stashed changes back");
  EXPECT_EQ(test_support::read_all(repo / "new.txt"), "n\n");
  EXPECT_EQ(ok(GitOp::Stash{}, repo), "Stashed your changes");
  EXPECT_EQ(ok(GitOp::StashDrop{"stash@{0}"}, repo), "Dropped the stash");
  EXPECT_TRUE(box.git(repo, {"stash", "list"}).empty());
  EXPECT_FALSE(fails(GitOp::StashPop{"stash@{0}"}, repo).empty());
}

TEST_F(GitOps, UndoCommitKeepsTheChangesStaged) {
  fs::path repo = box.make_repo();
  EXPECT_EQ(fails(GitOp::UndoCommit{}, repo),
            "Your current branch 'main' does not have any commits yet");
  box.write(repo / "a.txt", "1\n");
  box.commit_all(repo, "  first  ");
  box.write(repo / "a.txt", "2\n");
  box.commit_all(repo, "second");
  EXPECT_EQ(ok(GitOp::UndoCommit{}, repo), "Undid “second”; its changes are staged");
  EXPECT_EQ(changes(repo), std::vector<std::string>{"a.txt modified S"});
  box.git(repo, {"restore", "--staged", "--worktree", "a.txt"});
  // The only commit: the branch is emptied and every file stays staged.
  EXPECT_EQ(ok(GitOp::UndoCommit{}, repo), "Undid “first”; its changes are staged");
  EXPECT_FALSE(box.try_git(repo, {"rev-parse", "--verify", "-q", "HEAD"}).status.success());
  EXPECT_EQ(changes(repo), std::vector<std::string>{"a.txt new file S"});
}

TEST_F(GitOps, PublishCreatesTheRepositoryWithGh) {
  box.install_fake_gh();
  fs::path folder = box.make_repo("My Project");
  box.set_gh_reply(
      "✓ Created repository me/My-Project on GitHub\n  https://github.com/me/My-Project  \n");
  EXPECT_EQ(ok(GitOp::Publish{true}, folder), "Published to https://github.com/me/My-Project");
  EXPECT_EQ(box.gh_lines("args"),
            (std::vector<std::string>{"repo", "create", "My-Project", "--private",
                                      "--source=" + folder.string(), "--remote=origin"}));
  box.write(folder / "a.txt", "1\n");
  box.commit_all(folder, "first");
  box.set_gh_reply("done\n");
  EXPECT_EQ(ok(GitOp::Publish{false}, folder), "Published My-Project to GitHub");
  EXPECT_EQ(box.gh_lines("args"),
            (std::vector<std::string>{"repo", "create", "My-Project", "--public",
                                      "--source=" + folder.string(), "--remote=origin", "--push"}));
  box.set_gh_reply("", "X Name already exists on this account\n", 1);
  EXPECT_EQ(fails(GitOp::Publish{false}, folder), "Name already exists on this account");
}

TEST_F(GitOps, PublishWithoutGhNamesTheInstall) {
  const test_support::OwnSearchPath search_path(box.root() / "bin", {"git"});
  fs::path folder = box.make_repo();
  EXPECT_EQ(fails(GitOp::Publish{false}, folder),
            "Publishing needs the GitHub CLI. Install it from cli.github.com and run gh auth "
            "login.");
}

// A failure whose first error line leaves the user stuck says what git told them to do:
// the conflicted or listed files, the hints and the commands, within the notice's room.
TEST_F(GitOps, FailuresSayWhatTheUserCanActOn) {
  // Two clones of one remote whose main branches diverged on both files.
  fs::path mine = published_repo();
  box.write(mine / "README.md", "base\n");
  box.write(mine / "notes.txt", "base\n");
  box.commit_all(mine, "base");
  box.git(mine, {"push", "-q"});
  fs::path theirs = box.root() / "theirs";
  box.git(box.root(), {"clone", "-q", bare.string(), theirs.string()});
  box.git(theirs, {"config", "user.name", "Other"});
  box.git(theirs, {"config", "user.email", "other@example.com"});
  box.write(theirs / "README.md", "theirs\n");
  box.commit_all(theirs, "theirs");
  box.git(theirs, {"push", "-q"});
  box.write(mine / "README.md", "mine\n");
  box.commit_all(mine, "mine");

  struct Case {
    std::string name;
    std::function<void()> prepare;
    GitOp op;
    std::string begins;    // the sentence git's error line gives
    std::string contains;  // what it said the user can act on
  };
  const std::string remote = bare.string();
  std::vector<Case> cases = {
      {"push behind the remote", [] {}, GitOp::Push{},
       "Failed to push some refs to '" + remote +
           "'. Updates were rejected because the remote "
           "contains work that you do not have locally.",
       "integrate the remote changes"},
      {"diverged pull", [] {}, GitOp::Pull{},
       "Need to specify how to reconcile divergent branches. You have divergent branches",
       "next pull: git config pull.rebase false # merge; git config pull.rebase true # rebase; "
       "git config pull.ff only # fast-forward only."},
      {"pull that stops on a conflict",
       [&] {
         box.git(mine, {"config", "pull.rebase", "false"});
       },
       GitOp::Pull{},
       "Merge conflict in README.md. Automatic merge failed; fix conflicts and then commit the "
       "result.",
       ""},
      {"stash pop that conflicts",
       [&] {
         box.git(mine, {"merge", "--abort"});
         box.git(mine, {"reset", "-q", "--hard", "origin/main"});
         box.write(mine / "README.md", "stashed\n");
         box.write(mine / "notes.txt", "stashed\n");
         box.git(mine, {"stash", "push", "-q"});
         box.write(mine / "README.md", "committed\n");
         box.write(mine / "notes.txt", "committed\n");
         box.commit_all(mine, "committed");
       },
       GitOp::StashPop{"stash@{0}"},
       "Merge conflict in README.md, notes.txt. The stash entry is kept in case you need it "
       "again.",
       ""},
      {"switch over local changes",
       [&] {
         box.git(mine, {"reset", "-q", "--hard"});
         box.git(mine, {"branch", "-q", "older", "HEAD~1"});
         box.write(mine / "README.md", "dirty\n");
         box.write(mine / "notes.txt", "dirty\n");
       },
       GitOp::Switch{git::Branch{.name = "older"}},
       "Your local changes to the following files would be overwritten by checkout: README.md, "
       "notes.txt. Please commit your changes or stash them before you switch branches.",
       ""},
      {"commit without an identity",
       [&] {
         box.git(mine, {"config", "--unset", "user.name"});
         box.git(mine, {"config", "--unset", "user.email"});
         write_file(box.root() / "home" / ".gitconfig", "[user]\n\tuseConfigOnly = true\n");
       },
       GitOp::Commit{"dirty files", true}, "No email was given and auto-detection is disabled.",
       "Run git config --global user.email \"you@example.com\"; git config --global user.name "
       "\"Your Name\""},
  };
  for (const char* name : {"EMAIL", "GIT_AUTHOR_NAME", "GIT_AUTHOR_EMAIL", "GIT_COMMITTER_NAME",
                           "GIT_COMMITTER_EMAIL"})
    box.env().set(name, std::nullopt);
  for (Case& c : cases) {
    c.prepare();
    std::string message = fails(c.op, mine);
    EXPECT_TRUE(message.starts_with(c.begins)) << c.name << ": " << message;
    EXPECT_NE(message.find(c.contains), std::string::npos) << c.name << ": " << message;
    EXPECT_LE(message.size(), 365u) << c.name << ": " << message;
  }
}

// A merge that git stopped on a conflict and the user resolved: a commit that knows of
// it concludes it with git's message, one that does not is refused and leaves it alone.
TEST_F(GitOps, ACommitConcludesAMergeOnlyKnowingly) {
  fs::path repo = box.make_repo();
  box.write(repo / "f.txt", "base\n");
  box.commit_all(repo, "base");
  box.git(repo, {"switch", "-q", "-c", "feature"});
  box.write(repo / "f.txt", "feature\n");
  box.commit_all(repo, "feature");
  box.git(repo, {"switch", "-q", "main"});
  box.write(repo / "f.txt", "main\n");
  box.commit_all(repo, "main");
  EXPECT_FALSE(box.try_git(repo, {"merge", "-q", "feature"}).status.success());
  box.git(repo, {"checkout", "--ours", "f.txt"});
  box.git(repo, {"add", "f.txt"});
  box.write(repo / "README", "unrelated\n");
  box.git(repo, {"add", "README"});

  EXPECT_EQ(fails(GitOp::Commit{"Add a README", false}, repo),
            "Merge in progress: nothing was committed, since a commit now concludes it.");
  EXPECT_EQ(trimmed(box.git(repo, {"rev-list", "--count", "HEAD"})), "2");
  box.git(repo, {"reset", "-q", "README"});

  EXPECT_EQ(ok(GitOp::Commit{"", false, git::InProgress::Kind::Merge}, repo),
            "Committed the merge “Merge branch 'feature'”");
  EXPECT_EQ(trimmed(box.git(repo, {"log", "-1", "--format=%P"})).size(), 81u);
  EXPECT_EQ(changes(repo), std::vector<std::string>{"README new file U"});
}
