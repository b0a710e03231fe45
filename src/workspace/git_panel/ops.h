// The changes a user makes to a repository from the git panel, the history and the
// branch palette. A `GitOp` names one change and carries its data; `execute` carries it
// out in a project folder with git (and gh for publishing), blocking on each child in
// turn, and returns a short message for the user (empty: nothing to tell) or the error
// sentence. It never touches view state; the panel runs one at a time.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/result.h"
#include "git/branches.h"
#include "git/in_progress.h"
#include "git/status.h"

namespace workspace::git_panel {

// One change made through git.
struct GitOp {
  struct Init {};
  struct Stage {
    std::vector<std::filesystem::path> paths;
  };
  struct StageAll {};
  struct Unstage {
    std::vector<std::filesystem::path> paths;
  };
  struct UnstageAll {};
  struct Discard {
    std::vector<git::ChangedFile> files;
  };
  struct Commit {
    std::string message;  // empty: the message git prepared for what it concludes
    bool stage_all = false;
    // The operation under way that this commit concludes, as the panel showed it; a
    // commit made without knowing of one is refused rather than concluding it.
    std::optional<git::InProgress::Kind> concludes = std::nullopt;
  };
  struct Fetch {};
  struct Pull {};
  struct Push {};
  struct Switch {
    git::Branch branch;
  };
  struct CreateBranch {
    std::string name;
    std::optional<std::string> start;
  };
  struct DeleteBranch {
    std::string name;
  };
  struct Stash {};
  struct StashPop {
    std::string reference;
  };
  struct StashDrop {
    std::string reference;
  };
  struct UndoCommit {};
  struct Publish {
    bool is_private = false;
  };

  using Kind = std::variant<Init, Stage, StageAll, Unstage, UnstageAll, Discard, Commit, Fetch,
                            Pull, Push, Switch, CreateBranch, DeleteBranch, Stash, StashPop,
                            StashDrop, UndoCommit, Publish>;

  template <class T>
  requires std::is_constructible_v<Kind, T> GitOp(T op) : kind(std::move(op)) {}

  // The message for the user (possibly empty) or the error sentence.
  Result<std::string> execute(const std::filesystem::path& folder) const;

  Kind kind;
};

// "restore --staged" of the paths; in a repository without commits, where that cannot
// work, "rm --cached -r" instead.
Result<void> unstage_paths(const std::filesystem::path& folder,
                           const std::vector<std::string>& paths);

// Creates a GitHub repository named after the folder with gh, adds it as "origin" and
// pushes when there is a commit to push.
Result<std::string> publish_to_github(const std::filesystem::path& folder, bool is_private);

}  // namespace workspace::git_panel
