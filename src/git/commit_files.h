// The files one commit changed, as the history lists them under a selected commit:
// against the commit's first parent, a rename under its new path.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "git/status.h"

namespace git {

// One file a commit changed; only Modified, Added, Deleted and Renamed occur.
struct CommitFileChange {
  FileChangeKind kind = FileChangeKind::Modified;
  std::string path;  // relative to the repository's top folder, "/" separators
  bool operator==(const CommitFileChange&) const = default;
};

// The files of `hash`; empty when git fails. Blocking.
std::vector<CommitFileChange> commit_files(const std::filesystem::path& folder,
                                           const std::string& hash);

// git's "--name-status -z" output as file changes.
std::vector<CommitFileChange> parse_commit_files(std::string_view output);

}  // namespace git
