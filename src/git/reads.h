// Reads of a project's remotes and stashes that the git panel and the repository
// summary share, and the count of files that staging everything would take in.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "git/stash.h"
#include "git/status.h"

namespace git {

// The address of the preferred remote ("origin", else the first one listed); none when
// there is no remote or git fails.
std::optional<std::string> git_remote_url(const std::filesystem::path& folder);

// The stashes, newest first; empty when git fails.
std::vector<git::StashEntry> git_stash_list(const std::filesystem::path& folder);

// The preferred remote among the lines of git's "remote" output: the line "origin", else
// the first line; none when there is no line.
std::optional<std::string> preferred_remote(std::string_view remotes);

// How many files "add -A -- ." would stage in `folder`, whose changes `files` lists as
// the status folds them: a folder git does not track yet is one entry there, but each
// file in it that is not ignored is staged. The entries' count when git gives no list.
size_t files_to_stage_all(const std::filesystem::path& folder,
                          const std::vector<ChangedFile>& files);

}  // namespace git
