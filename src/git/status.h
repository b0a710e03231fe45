// Readers of a project's working-tree state: the checked-out branch and its upstream,
// the uncommitted changes file by file, their line totals, and a cheap branch label.
// Each runs git in the project folder (which may lie below the repository's top) and
// reports no errors: none means the folder is not in a repository.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/shared_string.h"

namespace git {

// The kind of one uncommitted change.
enum class FileChangeKind : uint8_t { Modified, Added, Deleted, Renamed, Untracked, Conflicted };

// The kind in words: "modified", "new file", "deleted", "renamed", "merge conflict".
std::string_view label(FileChangeKind kind);

// One changed file inside the project folder.
struct ChangedFile {
  std::filesystem::path path;  // absolute: the repository's top joined with git's path
  gui::SharedString rel_path;  // relative to the project folder, "/" separators; the key
  FileChangeKind kind = FileChangeKind::Modified;
  bool staged = false;    // the change, or part of it, is in the index
  bool unstaged = false;  // the working tree differs from the index
  bool operator==(const ChangedFile&) const = default;
};

// The checked-out branch and how it stands against its upstream.
struct BranchStatus {
  std::optional<std::string> head;      // none when HEAD is detached
  std::optional<std::string> upstream;  // "origin/main"; none when it tracks nothing
  uint32_t ahead = 0;
  uint32_t behind = 0;
  bool has_remote = false;
  bool operator==(const BranchStatus&) const = default;
};

// Added and removed lines of every uncommitted change, untracked files included.
struct ChangeTotals {
  uint32_t added = 0;
  uint32_t removed = 0;
  bool operator==(const ChangeTotals&) const = default;
};

std::optional<BranchStatus> branch_status(const std::filesystem::path& folder);
// How a folder that git does not track is listed: as the folder itself, or as every
// file inside it.
enum class UntrackedFolders { AsFolder, AsFiles };

// Sorted by `rel_path` in byte order.
std::optional<std::vector<ChangedFile>> changed_files(
    const std::filesystem::path& folder, UntrackedFolders untracked = UntrackedFolders::AsFolder);
std::optional<ChangeTotals> change_totals(const std::filesystem::path& folder);
// True when `folder` or a folder above it holds a ".git" entry: a repository whose git
// gave no answer failed, it is not "no repository". Reads only the file system.
bool repository_on_disk(const std::filesystem::path& folder);
// The branch name from ".git/HEAD" (7 characters of the hash when detached), else git's
// abbreviated HEAD name.
std::optional<std::string> current_branch(const std::filesystem::path& folder);

// The parsers behind the readers.

// Head, upstream and counts from the "# branch." lines of porcelain v2 status output.
BranchStatus parse_branch_header(std::string_view status);

// The entries of "status --porcelain=v1 -z" output that lie under `prefix` (the project
// folder inside the repository, with a final "/"), unsorted. `top` is the repository's
// top folder.
std::vector<ChangedFile> parse_status_entries(std::string_view status, std::string_view prefix,
                                              const std::filesystem::path& top);

// The repository's top folder: `folder` less as many trailing components as `prefix`
// has "/" characters (the folder itself when it runs out of parents).
std::filesystem::path top_from_prefix(const std::filesystem::path& folder, std::string_view prefix);

// Adds the counts of "diff --numstat" output to `totals` (binary files count 0).
void add_numstat(std::string_view numstat, ChangeTotals& totals);

// What git holds of a work-tree file: a symbolic link's text (never what it points
// to), else a regular file's bytes; none for anything else, a file over `max_bytes` or
// one that cannot be read.
std::optional<std::string> worktree_content(const std::filesystem::path& file, size_t max_bytes);

// The lines an untracked file adds: none for a folder, a binary file, a file over
// 8 MiB or one that cannot be read. A link adds the line of its text.
std::optional<uint32_t> untracked_file_lines(const std::filesystem::path& file);

}  // namespace git
