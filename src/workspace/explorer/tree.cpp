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

RowWindow rows_in_view(size_t count, gui::Bounds viewport, std::optional<float> rows_top,
                       float offset_y, float scale) {
  const float h = viewport.size.height;
  if (!rows_top || h <= 0) return {0, count};
  const float r = 24 * scale;
  const float top = -offset_y - (*rows_top - viewport.top());
  const auto first = static_cast<size_t>(std::max(0.0f, std::floor(top / r)));
  const auto last = static_cast<size_t>(std::max(0.0f, std::ceil((top + h) / r)));
  return {std::min(first > 0 ? first - 1 : 0, count), std::min(last + 1, count)};
}

RowWindow row_window(size_t count, gui::Bounds viewport, std::optional<float> rows_top,
                     float offset_y, float scale) {
  const float h = viewport.size.height;
  if (count < kWindowThreshold || !rows_top || h <= 0) return {0, count};
  const float r = 24 * scale;
  const float top = -offset_y - (*rows_top - viewport.top());
  const auto first = static_cast<size_t>(std::max(0.0f, std::floor(top / r)));
  const auto last = static_cast<size_t>(std::max(0.0f, std::ceil((top + h) / r)));
  const size_t start = std::min(first > kRowsBeyondView ? first - kRowsBeyondView : 0, count);
  return {start, std::min(last + kRowsBeyondView, count)};
}

}  // namespace workspace::explorer
