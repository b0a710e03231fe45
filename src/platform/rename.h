// Moving and creating files and folders without ever replacing what is at the
// destination, and telling whether two paths name the same file.
#pragma once

#include <filesystem>

#include "core/result.h"

namespace platform {

// Renames `from` to `to`; refuses (with the system's error text) when `to` exists.
Result<void> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Creates the empty file `path`; refuses when anything (a dangling link too) is there.
Result<void> create_new_file(const std::filesystem::path& path);

// True when both paths name one file (same device and inode, links followed).
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace platform
