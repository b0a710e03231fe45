// The repository summary the git panel shows beside the changes: the branch status, the
// stashes, the GitHub repository behind the remote, the remote's default branch and
// the merge, cherry-pick or revert that the next commit concludes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "git/in_progress.h"
#include "git/stash.h"
#include "git/status.h"

namespace git {

// The summary of one project folder's repository.
struct RepoInfo {
  std::optional<git::BranchStatus> status;  // none outside a repository
  std::vector<StashEntry> stashes;
  std::optional<std::string> github;          // "owner/repo"
  std::optional<std::string> default_branch;  // the remote HEAD's branch name
  std::optional<InProgress> in_progress;      // a merge, cherry-pick or revert to conclude
  bool operator==(const RepoInfo&) const = default;
};

RepoInfo repo_info(const std::filesystem::path& folder);

}  // namespace git
