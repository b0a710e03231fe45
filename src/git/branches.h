// The branch list of the command palette's branch mode, and the sanitiser that turns
// typed text into a name git accepts for a new branch (also used to name a repository
// published to GitHub).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace git {

// One branch of the list: local, or remote-tracking ("origin/feature").
struct Branch {
  std::string name;
  bool remote = false;
  bool current = false;  // checked out in the working tree
  std::optional<std::string> upstream{};
  uint32_t ahead = 0;
  uint32_t behind = 0;
  int64_t committer_date = 0;  // Unix seconds of the last commit; 0 when unreadable
  std::string subject{};
  bool operator==(const Branch&) const = default;
};

// Local branches, then the remote branches that no local branch tracks or shares a short
// name with; each group newest first. Empty when git fails.
std::vector<Branch> list_branches(const std::filesystem::path& folder);

// The branches of git's for-each-ref output (six NUL-separated fields per line).
std::vector<Branch> parse_branch_list(std::string_view output);

// Typed text as a branch name: blanks and hyphens become one "-", control characters and
// "~^:?*[\" go, runs of "." and "/" shrink to one, "-./" are trimmed at both ends and
// trailing ".lock"s removed. Empty when nothing usable is left.
std::string sanitize_branch_name(std::string_view text);

}  // namespace git
