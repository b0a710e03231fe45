// One entry of a repository's stash list, read from git's NUL-separated stash format.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace git {

// One stash, newest first in git's list.
struct StashEntry {
  std::string reference;  // the selector that pop and drop hand back to git
  int64_t time = 0;       // committer time, Unix seconds; 0 when unreadable
  std::string subject;    // the reflog subject behind its first ": "
  bool operator==(const StashEntry&) const = default;
};

// A line of "stash list --format=%gd%x00%ct%x00%gs"; none when it has no NUL.
std::optional<StashEntry> parse_stash_line(std::string_view line);

}  // namespace git
