// Folder listings of the explorer: one folder's entries sorted as the tree shows them
// (folders first, then files, each by lower-cased name, equal names in the system's
// order), the one spelling of a folder path, and listing many folders again on the
// background pool. A folder that cannot be read lists nothing.
#pragma once

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "gui/shared_string.h"

namespace workspace {

// One listed entry; `is_dir` follows links.
struct DirEntry {
  gui::SharedString name;
  std::filesystem::path path;
  bool is_dir = false;
  bool operator==(const DirEntry&) const = default;
};

// A listing kept in the cache and shared by every frame that draws it.
using Listing = std::shared_ptr<const std::vector<DirEntry>>;

// The one spelling of a folder that the expanded sets and the listing cache are keyed by:
// doubled and trailing separators and "." components dropped, so "/r/src/" is "/r/src".
std::filesystem::path folder_key(const std::filesystem::path& folder);

// Names that are not valid UTF-8 and ".DS_Store" are left out.
std::vector<DirEntry> read_dir_sorted(const std::filesystem::path& folder);

using FolderListing = std::pair<std::filesystem::path, std::vector<DirEntry>>;

std::vector<FolderListing> list_folders(const std::vector<std::filesystem::path>& folders);

}  // namespace workspace
