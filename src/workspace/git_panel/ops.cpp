/*
 * Carries out the git panel's operations by running git, or gh for publishing, and answers with a
 * sentence to show or with an error. GitOp::execute hands the operation to the Executor overload
 * for its kind, which checks what the operation needs, runs its commands in order and stops at the
 * first that fails. Steps already done are not rolled back. An empty sentence means success with
 * nothing to announce. No state is kept between operations: each reads what it needs from the
 * repository again.
 */
#include "workspace/git_panel/ops.h"

#include <sys/stat.h>

#include "core/split.h"
#include "git/github.h"
#include "git/reads.h"
#include "git/runner.h"
#include "text/unicode.h"
#include "workspace/git_panel/runners.h"
#include "workspace/trash.h"

namespace workspace::git_panel {
namespace {

namespace fs = std::filesystem;
using git::Args;

// Paths go to git as their bytes: on Linux a name need not be UTF-8, and a replaced
// character would name a different file.
std::vector<std::string> path_texts(const std::vector<fs::path>& paths) {
  std::vector<std::string> texts;
  texts.reserve(paths.size());
  for (const fs::path& p : paths) texts.push_back(p.native());
  return texts;
}

Args concat(Args head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

std::string_view first_line(std::string_view text) {
  size_t nl = text.find('\n');
  if (nl == std::string_view::npos) return text;
  text = text.substr(0, nl);
  if (text.ends_with('\r')) text.remove_suffix(1);
  return text;
}

// Runs git and keeps only whether it worked.
Result<void> step(const fs::path& folder, const Args& args) {
  auto out = git::run_checked(folder, args);
  if (!out.ok()) return out.error();
  return {};
}

// Undoes one file's changes according to its kind. What HEAD holds is restored from there; a file
// HEAD does not have goes to the trash, because git has no committed copy to bring back.
Result<void> discard_one(const fs::path& folder, const git::ChangedFile& file) {
  using git::FileChangeKind;
  const std::string path = file.path.native();
  switch (file.kind) {
    case FileChangeKind::Modified:
    case FileChangeKind::Deleted:
      // Naming both the index and the working tree resets the two together, so staged edits to the
      // file go as well. The "--" keeps a path that starts with a dash from being read as an
      // option.
      return step(folder, {"restore", "--source=HEAD", "--staged", "--worktree", "--", path});
    case FileChangeKind::Added: {
      // Takes the file out of the index but leaves it on disk for the trash. Without -f git
      // refuses when the staged content differs from both the file and HEAD.
      ORV_TRY(step(folder, {"rm", "--cached", "-q", "-f", "--", path}));
      struct stat st;
      // A file that was staged and then deleted has nothing left to move, and the discard is
      // already complete.
      if (::stat(file.path.c_str(), &st) != 0) return {};
      return move_to_trash(file.path);
    }
    case FileChangeKind::Untracked:
      return move_to_trash(file.path);
    case FileChangeKind::Renamed:
    case FileChangeKind::Conflicted:
      break;
  }
  return err(file.rel_path.str() + " can't be discarded from here");
}

std::string_view concluded_words(git::InProgress::Kind kind) {
  switch (kind) {
    case git::InProgress::Kind::Merge:
      return "Committed the merge";
    case git::InProgress::Kind::CherryPick:
      return "Committed the cherry-pick";
    case git::InProgress::Kind::Revert:
      return "Committed the revert";
  }
  return "Committed";
}

// Carries out each kind of operation.
struct Executor {
  // Held by reference, so an Executor must not outlive the path; execute makes one just for the
  // visit.
  const fs::path& folder;

  using Outcome = Result<std::string>;

  // Pairs a step's outcome with its sentence: the message is returned only on success, otherwise
  // the step's error.
  Outcome done(Result<void> result, std::string message) const {
    if (!result.ok()) return result.error();
    return message;
  }

  Outcome operator()(const GitOp::Init&) const {
    return done(step(folder, {"init", "-q"}), "Created a git repository");
  }
  Outcome operator()(const GitOp::Stage& op) const {
    // With -A a named path that was deleted is staged as a deletion.
    auto out = run_git(folder, concat({"add", "-A", "--"}, path_texts(op.paths)));
    if (!out.ok()) return out.error();
    return std::string();
  }
  Outcome operator()(const GitOp::StageAll&) const {
    return done(step(folder, {"add", "-A", "--", "."}), "");
  }
  Outcome operator()(const GitOp::Unstage& op) const {
    return done(unstage_paths(folder, path_texts(op.paths)), "");
  }
  Outcome operator()(const GitOp::UnstageAll&) const {
    return done(unstage_paths(folder, {"."}), "");
  }
  Outcome operator()(const GitOp::Discard& op) const {
    // Files are handled one by one, so a failure leaves those before it discarded and those after
    // it untouched.
    for (const git::ChangedFile& file : op.files) ORV_TRY(discard_one(folder, file));
    return std::string();
  }
  Outcome operator()(const GitOp::Commit& op) const {
    if (!op.concludes) {
      // Begun since the panel last looked: this commit would conclude it unawares.
      if (auto under_way = git::in_progress_kind(folder))
        return err(std::string(git::in_progress_title(*under_way)) +
                   ": nothing was committed, since a commit now concludes it.");
    }
    // Staging waits until the check above has passed, so a refused commit leaves the index as it
    // was.
    if (op.stage_all) ORV_TRY(step(folder, {"add", "-A", "--", "."}));
    Args commit = {"commit", "-q"};
    if (op.message.empty()) {
      // Takes the message git prepared for the merge, cherry-pick or revert, without opening an
      // editor.
      commit.push_back("--no-edit");
    } else {
      commit.insert(commit.end(), {"-m", op.message});
    }
    ORV_TRY(step(folder, commit));
    std::string subject(first_line(op.message));
    // With no typed message the subject is read back from the new commit. If that read fails, the
    // commit still counts as done and the quotes stay empty.
    if (op.message.empty()) {
      if (auto logged = git::run_checked(folder, {"log", "-1", "--format=%s"}); logged.ok())
        subject = text::trim(*logged);
    }
    return std::string(op.concludes ? concluded_words(*op.concludes) : "Committed") + " “" +
           subject + "”";
  }
  Outcome operator()(const GitOp::Fetch&) const {
    // Without a remote git fetches nothing and says nothing.
    auto remotes = git::run_checked(folder, {"remote"});
    if (!remotes.ok()) return remotes.error();
    if (!git::preferred_remote(*remotes))
      return err("This repository has no remote to fetch from. Add one with git remote add.");
    // Pruning also removes the remote-tracking branches whose branch is gone from the remote.
    return done(step(folder, {"fetch", "--prune", "--quiet"}), "Fetched");
  }
  Outcome operator()(const GitOp::Pull&) const {
    auto status = git::branch_status(folder);
    if (!status || !status->upstream)
      return err("This branch doesn't track a remote branch yet. Push it first.");
    // A pull that merges takes git's own merge message here instead of waiting for an editor.
    return done(step(folder, {"pull", "--no-edit", "--quiet"}), "Pulled from " + *status->upstream);
  }
  Outcome operator()(const GitOp::Push&) const {
    auto status = git::branch_status(folder);
    if (!status) return err("Check out a branch before pushing.");
    if (status->upstream)
      return done(step(folder, {"push", "--quiet"}), "Pushed to " + *status->upstream);
    if (!status->head) return err("Check out a branch before pushing.");
    auto remotes = git::run_checked(folder, {"remote"});
    if (!remotes.ok()) return remotes.error();
    auto remote = git::preferred_remote(*remotes);
    if (!remote)
      return err("This repository has no remote to push to. Add one with git remote add.");
    // The first push of a branch names remote and branch itself, and -u records the upstream. From
    // then on Push takes the short path above, and Pull finds the upstream it requires.
    return done(step(folder, {"push", "--quiet", "-u", *remote, *status->head}),
                "Pushed to " + *remote + "/" + *status->head);
  }
  Outcome operator()(const GitOp::Switch& op) const {
    const std::string& name = op.branch.name;
    if (!op.branch.remote) return done(step(folder, {"switch", "-q", name}), "Switched to " + name);
    size_t slash = name.find('/');
    // Cuts at the first slash only, so "origin/feature/x" becomes the local branch "feature/x".
    std::string local = slash == std::string::npos ? name : name.substr(slash + 1);
    // Since -c creates the branch, git fails if a local one of that name exists, and that error is
    // returned.
    return done(step(folder, {"switch", "-q", "-c", local, "--track", name}),
                "Switched to " + local + ", tracking " + name);
  }
  Outcome operator()(const GitOp::CreateBranch& op) const {
    std::string name = git::sanitize_branch_name(op.name);
    if (name.empty()) return err("That isn't a name git can use for a branch.");
    // Git has the last word on the cleaned name, before anything is switched.
    if (!git::run_checked(folder, {"check-ref-format", "--branch", name}).ok())
      return err("“" + name + "” isn't a name git can use for a branch.");
    Args args = {"switch", "-q", "-c", name};
    // Without a start the new branch begins at the current commit.
    if (op.start) args.push_back(*op.start);
    return done(step(folder, args), "Created and switched to " + name);
  }
  Outcome operator()(const GitOp::DeleteBranch& op) const {
    // The lower-case -d makes git refuse a branch whose commits are not merged. That refusal is
    // recognised by its wording and put in plainer words; other failures keep git's text.
    auto out = git::run_checked(folder, {"branch", "-d", "-q", op.name});
    if (out.ok()) return "Deleted " + op.name;
    if (out.message().find("not fully merged") != std::string::npos)
      return err(op.name + " has commits that aren't merged anywhere yet, so it was kept.");
    return out.error();
  }
  Outcome operator()(const GitOp::Stash&) const {
    return done(step(folder, {"stash", "push", "-q", "--include-untracked"}),
                "Stashed your changes");
  }
  Outcome operator()(const GitOp::StashPop& op) const {
    // Git removes the entry only after it applied without conflicts, so a failed pop keeps the
    // stash.
    return done(step(folder, {"stash", "pop", "-q", op.reference}),
                "Brought the stashed changes back");
  }
  Outcome operator()(const GitOp::StashDrop& op) const {
    return done(step(folder, {"stash", "drop", "-q", op.reference}), "Dropped the stash");
  }
  Outcome operator()(const GitOp::UndoCommit&) const {
    // Read before the reset, because afterwards HEAD names a different commit or none.
    auto subject = git::run_checked(folder, {"log", "-1", "--format=%s"});
    if (!subject.ok()) return subject.error();
    bool has_parent = git::run(folder, {"rev-parse", "--verify", "-q", "HEAD~1"}).has_value();
    // A soft reset moves only the branch, so the commit's changes stay in the index. The very
    // first commit has no parent to move to; deleting the ref returns the branch to having no
    // commits, again with the index kept.
    Args undo =
        has_parent ? Args{"reset", "--soft", "-q", "HEAD~1"} : Args{"update-ref", "-d", "HEAD"};
    return done(step(folder, undo),
                "Undid “" + std::string(text::trim(*subject)) + "”; its changes are staged");
  }
  Outcome operator()(const GitOp::Publish& op) const {
    return publish_to_github(folder, op.is_private);
  }
};

}  // namespace

Result<std::string> GitOp::execute(const fs::path& folder) const {
  // Each kind in the variant needs an overload in Executor, or this does not compile.
  return std::visit(Executor{folder}, kind);
}

Result<void> unstage_paths(const fs::path& folder, const std::vector<std::string>& paths) {
  if (run_git(folder, concat({"restore", "--staged", "--"}, paths)).ok()) return {};
  // Before the first commit there is no HEAD to restore the index from, so the entries are removed
  // from the index instead, leaving the files on disk. The -r lets this take folders, such as the
  // "." of UnstageAll. If this fails too, its error is the one returned.
  auto out = run_git(folder, concat({"rm", "--cached", "-r", "-q", "--"}, paths));
  if (!out.ok()) return out.error();
  return {};
}

Result<std::string> publish_to_github(const fs::path& folder, bool is_private) {
  std::string text = folder.native();
  while (text.size() > 1 && text.ends_with('/')) text.pop_back();
  // The trailing slashes had to go because the filename of "/a/b/" is empty. A folder that is just
  // "/" still has none, and then the name falls back to "project".
  std::string name = git::sanitize_branch_name(fs::path(text).filename().native());
  if (name.empty()) name = "project";
  bool has_commit = git::run(folder, {"rev-parse", "--verify", "-q", "HEAD"}).has_value();
  Args args = {"repo",
               "create",
               name,
               is_private ? "--private" : "--public",
               "--source=" + folder.native(),
               "--remote=origin"};
  // A repository without commits has nothing to push, so it is only created and linked as origin.
  if (has_commit) args.push_back("--push");
  auto out = run_gh(folder, args);
  if (!out.ok()) return out.error();
  const std::string marker = std::string(git::kGithubHost) + "/";
  // Shows the first line of gh's output that contains the GitHub host, which carries the new
  // address. Without such a line the project's name is shown instead.
  for (std::string_view line : core::split_lines(*out)) {
    if (line.find(marker) != std::string_view::npos)
      return "Published to " + std::string(text::trim(line));
  }
  return "Published " + name + " to GitHub";
}

}  // namespace workspace::git_panel
