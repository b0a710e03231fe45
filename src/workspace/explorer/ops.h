// The explorer's file operations: checking a typed name, creating files and folders
// (missing folders on the way included), renaming, moving (across file systems too) and
// copying entries. Each works on paths alone, never replaces what exists at its target
// (a case-only rename of one file is recognised by its device and inode), and returns
// the path it produced or a sentence for the user.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace workspace::explorer {

// The typed name trimmed and without trailing "/"; `allow_nested` lets "a/b/c" through.
Result<std::string> validate_name(std::string_view typed, bool allow_nested);

Result<std::filesystem::path> create_file(const std::filesystem::path& folder,
                                          std::string_view typed);
Result<std::filesystem::path> create_folder(const std::filesystem::path& folder,
                                            std::string_view typed);
Result<std::filesystem::path> rename_entry(const std::filesystem::path& entry,
                                           std::string_view typed);

// True when `destination` is `source` or lies inside it (a link to a folder never
// contains anything); an error when the destination is no folder.
Result<bool> check_destination(const std::filesystem::path& source,
                               const std::filesystem::path& destination);

Result<std::filesystem::path> move_entry(const std::filesystem::path& source,
                                         const std::filesystem::path& destination);
// Into `destination`, under the first free " copy" name when the name is taken there.
Result<std::filesystem::path> copy_entry(const std::filesystem::path& source,
                                         const std::filesystem::path& destination);
// Copies a file, a link (as a link) or a folder with everything in it to `target`,
// which must not exist. A folder is built under a hidden temporary name and renamed
// into place when whole, so `target` is whole or absent; a failed copy leaves nothing.
Result<void> copy_recursive(const std::filesystem::path& source,
                            const std::filesystem::path& target);

// The last component as text, or the whole path when it has none.
std::string display_name(const std::filesystem::path& path);

}  // namespace workspace::explorer
