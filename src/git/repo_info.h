// The repository summary the git panel shows beside the changes: the branch status, the
// stashes, the GitHub repository behind the remote and the remote's default branch.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "git/stash.h"
#include "git/status.h"

namespace git {

// The summary of one project folder's repository.
struct RepoInfo {
  std::optional<git::BranchStatus> status;  // none outside a repository
  std::vector<StashEntry> stashes;
  std::optional<std::string> github;          // "owner/repo"
  std::optional<std::string> default_branch;  // the remote HEAD's branch name
  bool operator==(const RepoInfo&) const = default;
};

RepoInfo repo_info(const std::filesystem::path& folder);

}  // namespace git
