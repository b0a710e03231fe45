// Folder listings of the explorer: one folder's entries sorted as the tree shows them
// (folders first, then files, each by lower-cased name, equal names in the system's
// order), the one spelling of a folder path, and listing many folders again on the
// background pool, keeping only those that changed. A folder that cannot be read lists
// nothing.
#pragma once

#include <filesystem>
#include <memory>
#include <set>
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

// Orders folders as their keys order them, without building the keys: "/r/src/" and
// "/r/src" are one folder.
struct FolderKeyLess {
  bool operator()(const std::filesystem::path& a, const std::filesystem::path& b) const;
};

// Folders, each once whatever its spelling (the explorer's expanded set).
using FolderSet = std::set<std::filesystem::path, FolderKeyLess>;

// Names that are not valid UTF-8, ".DS_Store" and writers' temporaries are left out;
// those of writers that no longer run are removed.
std::vector<DirEntry> read_dir_sorted(const std::filesystem::path& folder);

// A folder and the listing kept for it.
using KeptListing = std::pair<std::filesystem::path, Listing>;

// A folder whose entries now differ from the listing `was` kept for it.
struct ChangedListing {
  std::filesystem::path folder;
  Listing was;
  std::vector<DirEntry> entries;
};

// Lists the folders again and compares them with their kept listings, off the UI thread:
// a folder of 100,000 entries takes longer to compare than a frame may.
std::vector<ChangedListing> relist_changed(const std::vector<KeptListing>& kept);

}  // namespace workspace
