// Moving and creating files and folders without ever replacing what is at the
// destination (across file systems too), and telling whether two paths name the same
// file.
#pragma once

#include <filesystem>

#include "core/result.h"

namespace platform {

// Renames `from` to `to`; refuses (with the system's error text) when `to` exists.
Result<void> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Moves `from` to `to` without replacing anything. Within a file system it is one
// rename; across file systems it is a whole copy (`move_by_copy`: through a temporary on
// the target's side, renamed into place) followed by the removal of `from`, a folder
// first renamed out of sight. Stopped at any moment, `from` is whole or gone and `to`
// whole or absent, and `from` goes only once `to` is whole.
Result<void> move_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// For tests: while on, a rename between two different folders fails as one across file
// systems does, so a move takes the copying way on any disk.
void set_renames_cross_devices(bool on);

// Creates the empty file `path`; refuses when anything (a dangling link too) is there.
Result<void> create_new_file(const std::filesystem::path& path);

// True when both paths name one file (same device and inode, links followed).
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace platform
