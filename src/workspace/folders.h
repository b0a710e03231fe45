// Folder listings of the explorer: one folder's entries sorted as the tree shows them
// (folders first, then files, each by lower-cased name, equal names in the system's
// order), the one spelling of a folder path, and listing many folders again on the
// background pool, keeping only those that changed. A folder that cannot be read lists
// nothing.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gui/shared_string.h"
#include "platform/fs.h"

namespace workspace {

// One listed entry: `name` as the tree shows it, `path` with the name's real bytes;
// `is_dir` follows links.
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

// A file name as one line of text: each invalid UTF-8 sequence as U+FFFD, each control
// character escaped ("\n", "\t", "\r", "\x1b", "\u0085").
std::string shown_file_name(std::string_view name);

// Every entry but ".DS_Store" and writers' temporaries (those of writers that no longer
// run are removed), named as `shown_file_name` shows it.
std::vector<DirEntry> read_dir_sorted(const std::filesystem::path& folder);

// A folder and the listing kept for it.
using KeptListing = std::pair<std::filesystem::path, Listing>;

// A folder whose entries now differ from the listing `was` kept for it.
struct ChangedListing {
  std::filesystem::path folder;
  Listing was;
  Listing entries;
};

// A folder's stamp when a listing was found to hold its entries. Making, removing or
// renaming an entry moves the folder's modification time, so while the stamp stays that
// listing stays true; a stamp is kept only once its time lies far enough in the past
// that a change made after the listing cannot share it (file systems keep coarse times).
struct SeenFolder {
  platform::FileStamp stamp;
  std::weak_ptr<const std::vector<DirEntry>> listing;
};
using SeenFolders = std::map<std::filesystem::path, SeenFolder>;

// The stamp of `folder` when its time is settled; none while a change could still go
// unseen by it, or when the folder is gone.
std::optional<platform::FileStamp> settled_stamp(const std::filesystem::path& folder);

// Lists the folders again and compares them with their kept listings, off the UI thread:
// a folder of 100,000 entries takes longer to compare than a frame may. A folder `seen`
// holds at its present stamp, with the listing kept for it, is not read; `seen` is left
// holding the folders of `kept` that are at rest.
std::vector<ChangedListing> relist_changed(const std::vector<KeptListing>& kept, SeenFolders& seen);
std::vector<ChangedListing> relist_changed(const std::vector<KeptListing>& kept);

// How many folders have been read since the program started: a tree at rest reads none.
size_t folders_listed();

}  // namespace workspace
