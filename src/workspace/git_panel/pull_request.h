// The checked-out branch's pull request as gh reports it, and the panel's pull-request
// state that decides when to look it up and whether a finished lookup still applies.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "git/repo_info.h"

namespace workspace::git_panel {

// The open pull request of the checked-out branch.
struct PullRequest {
  uint64_t number = 0;
  std::string title;
  std::string url;
  std::string state;  // as gh reports it
  bool is_draft = false;
  bool operator==(const PullRequest&) const = default;
};

// gh's answer for the checked-out branch; none on any error.
std::optional<PullRequest> current_pull_request(const std::filesystem::path& folder);

// A pull request from gh's "pr view --json number,title,state,isDraft,url" output.
std::optional<PullRequest> parse_pull_request(std::string_view json);

// The background job of a lookup.
std::optional<PullRequest> pull_request_job(const std::filesystem::path& folder);

// The branch a pull-request lookup was made for.
struct PullRequestKey {
  bool looked_up = false;             // false: never looked up
  std::optional<std::string> branch;  // none: looked up with no branch
  bool operator==(const PullRequestKey&) const = default;
};

// The git panel's pull-request state, held by the root view for the active project. The
// running lookup task is the view's; these rules say when to start or drop it.
struct PullRequestState {
  PullRequestKey key;
  std::optional<PullRequest> pull_request;

  // What the caller does after a repository summary was applied.
  enum class Next {
    Nothing,  // the key is unchanged, or there is no active project
    Lookup,   // start a lookup for `key.branch`, replacing (cancelling) a running one
    Drop,     // the pull request was cleared: drop any running lookup
  };
  Next on_repo_info(const git::RepoInfo& info, bool has_project);

  // Stores a finished lookup made for `looked_up_branch` only when it still belongs to
  // `head`, the branch the panel shows now.
  void apply_lookup(const std::optional<std::string>& looked_up_branch,
                    const std::optional<std::string>& head, std::optional<PullRequest> result);
};

}  // namespace workspace::git_panel
