// The walk over a project's files that the project search and the project-wide replace
// run: each folder's files in byte order of their names before its subfolders, which
// are entered in reverse name order, each one's whole subtree before the next. Hidden
// folders and "dist", "target" and "node_modules" are never entered, links to folders
// never, links leading out of the root never followed; FIFOs and devices are passed
// over. Every line whose lower-cased text holds the lower-cased query gives one match.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "gui/shared_string.h"

namespace workspace::project_search {

// One matching line of a project-wide search.
struct SearchMatch {
  gui::SharedString label;    // relative to the walked root, "/" separators
  gui::SharedString preview;  // the line without leading white space, at most 160 characters
  std::filesystem::path path;
  uint32_t line = 0;    // 0-based
  uint32_t column = 0;  // byte offset of the match; 0 when lower-casing changed the line's length
  bool operator==(const SearchMatch&) const = default;
};

inline constexpr size_t kMaxWalkedFiles = 20'000;
inline constexpr uint64_t kMaxSearchedFileBytes = 2'097'152;
inline constexpr size_t kPreviewChars = 160;
inline constexpr size_t kSearchMatchLimit = 500;
inline constexpr size_t kReplaceMatchLimit = 100'000;

// What a walk left unsearched, for the view to say so: it stopped at the file limit, or
// passed over files too large to read.
struct WalkCoverage {
  bool stopped_at_file_limit = false;
  size_t too_large_files = 0;
  bool complete() const { return !stopped_at_file_limit && too_large_files == 0; }
  bool operator==(const WalkCoverage&) const = default;
};

// The matches of one walk and what it left unsearched.
struct WalkResult {
  std::vector<SearchMatch> matches;
  WalkCoverage coverage;
};

// The matches of `query` under `root`, at most `max_matches`, in walk order. Never fails:
// what cannot be read is passed over. Reads the file system only; any thread. A set
// `stop` ends the walk early (its caller no longer wants the list).
WalkResult walk_files(const std::filesystem::path& root, std::string_view query, size_t max_matches,
                      const std::atomic<bool>* stop = nullptr);

// The distinct files of `matches`, in their order (a file's matches come together).
std::vector<std::filesystem::path> matched_files(const std::vector<SearchMatch>& matches);

}  // namespace workspace::project_search
