#include "workspace/explorer/tree.h"

#include <algorithm>
#include <cmath>

namespace workspace::explorer {

const Listing& cached_listing(const std::filesystem::path& folder, ListingCache& cache) {
  const std::filesystem::path key = folder_key(folder);
  auto found = cache.find(key);
  if (found != cache.end()) return found->second;
  auto listing = std::make_shared<const std::vector<DirEntry>>(read_dir_sorted(key));
  return cache.emplace(key, std::move(listing)).first->second;
}

void collect_tree_rows(const std::filesystem::path& folder, uint32_t depth,
                       const FolderSet& expanded, ListingCache& cache, std::vector<TreeRow>& rows) {
  // Held here: listing a subfolder may add to the cache, never replace this listing.
  const Listing listing = cached_listing(folder, cache);
  for (const DirEntry& entry : *listing) {
    rows.push_back({&entry, depth});
    if (entry.is_dir && expanded.contains(entry.path))
      collect_tree_rows(entry.path, depth + 1, expanded, cache, rows);
  }
}

namespace {

// The rows whose tops lie within `rows` rows of the scrolled view's top, in whole rows
// from the first: [first, last) of those the view reaches into.
std::pair<size_t, size_t> reached(size_t count, gui::Bounds viewport, float rows_top,
                                  float offset_y, float scale, const std::vector<float>& tops) {
  const float r = 24 * scale;
  const float top = (-offset_y - (rows_top - viewport.top())) / r;
  const float bottom = top + viewport.size.height / r;
  if (tops.size() != count + 1) {
    return {static_cast<size_t>(std::max(0.0f, std::floor(top))),
            static_cast<size_t>(std::max(0.0f, std::ceil(bottom)))};
  }
  // The row a position falls in: the last whose top is at or above it.
  const auto row_at = [&](float y) {
    const auto after = std::upper_bound(tops.begin(), tops.end() - 1, y);
    return static_cast<size_t>(std::max<std::ptrdiff_t>(0, after - tops.begin() - 1));
  };
  return {row_at(top), row_at(bottom) + 1};
}

}  // namespace

RowWindow rows_in_view(size_t count, gui::Bounds viewport, std::optional<float> rows_top,
                       float offset_y, float scale, const std::vector<float>& tops) {
  if (!rows_top || viewport.size.height <= 0) return {0, count};
  const auto [first, last] = reached(count, viewport, *rows_top, offset_y, scale, tops);
  return {std::min(first > 0 ? first - 1 : 0, count), std::min(last + 1, count)};
}

RowWindow row_window(size_t count, gui::Bounds viewport, std::optional<float> rows_top,
                     float offset_y, float scale, const std::vector<float>& tops) {
  if (count < kWindowThreshold || !rows_top || viewport.size.height <= 0) return {0, count};
  const auto [first, last] = reached(count, viewport, *rows_top, offset_y, scale, tops);
  const size_t start = std::min(first > kRowsBeyondView ? first - kRowsBeyondView : 0, count);
  return {start, std::min(last + kRowsBeyondView, count)};
}

}  // namespace workspace::explorer
