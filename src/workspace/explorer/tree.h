// The rows of the explorer tree: the project folder's entries depth first, opened
// folders followed by their own entries, listed from the cache (a folder missing from
// it is listed at once and kept); and the window of rows worth building for a long tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "gui/elements/scroll.h"
#include "workspace/folders.h"

namespace workspace::explorer {

// One row of the tree; `entry` lives in a listing of the cache the rows came from.
struct TreeRow {
  const DirEntry* entry = nullptr;
  uint32_t depth = 0;
};

using ListingCache = std::map<std::filesystem::path, Listing>;

// The listing of `folder` from `cache`, listed and stored when missing.
const Listing& cached_listing(const std::filesystem::path& folder, ListingCache& cache);

// Appends the rows of `folder` at `depth`, and of every folder in `expanded` below it.
void collect_tree_rows(const std::filesystem::path& folder, uint32_t depth,
                       const FolderSet& expanded, ListingCache& cache, std::vector<TreeRow>& rows);

inline constexpr size_t kWindowThreshold = 300;
inline constexpr size_t kRowsBeyondView = 40;

// Rows [start, end) are built; the others stand as spacers.
struct RowWindow {
  size_t start = 0;
  size_t end = 0;
};

// From the scroll list's last layout: the viewport, the top of the first row (none when
// it has not been laid out) and the scroll offset; rows are 24 px times `scale`. While a
// folder's rows grow or shrink, `tops` gives where each row's top stands, in rows (with
// the end of the last row after them); empty, row i stands at i.
RowWindow row_window(size_t count, gui::Bounds viewport, std::optional<float> rows_top,
                     float offset_y, float scale, const std::vector<float>& tops = {});
// The rows the viewport shows of the same layout, a row more on each side; all of them
// when it has not been laid out.
RowWindow rows_in_view(size_t count, gui::Bounds viewport, std::optional<float> rows_top,
                       float offset_y, float scale, const std::vector<float>& tops = {});

}  // namespace workspace::explorer
