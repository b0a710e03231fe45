/*
 * Works out what the history list shows from plain values; nothing is kept between calls.
 * `ref_chips` and `shows_undo` decide what a commit row carries. `files_px` measures the unfolded
 * area, and the renderer feeds that height to `visible_rows`, whose span and spacers are right
 * only if rows are drawn at the heights passed in.
 */
#include "workspace/history_panel/history_list.h"

#include <algorithm>
#include <chrono>

namespace workspace::history_panel {

std::vector<Chip> ref_chips(const git::Commit& commit) {
  const auto after_slash = [](std::string_view name) {
    // Cuts at the first slash, so `origin/feature/x` gives `feature/x`; a name without a slash
    // gives an empty view.
    const size_t slash = name.find('/');
    return slash == std::string_view::npos ? std::string_view() : name.substr(slash + 1);
  };
  const auto has = [&](auto pred) {
    return std::any_of(commit.refs.begin(), commit.refs.end(), pred);
  };
  std::vector<Chip> chips;
  for (const git::RefLabel& ref : commit.refs) {
    const bool branch = ref.kind == git::RefKind::Head || ref.kind == git::RefKind::Local;
    if (ref.kind == git::RefKind::Remote && has([&](const git::RefLabel& other) {
          return (other.kind == git::RefKind::Head || other.kind == git::RefKind::Local) &&
                 other.name == after_slash(ref.name);
        }))
      continue;
    const bool synced =
        branch && has([&](const git::RefLabel& other) {
          return other.kind == git::RefKind::Remote && after_slash(other.name) == ref.name;
        });
    chips.push_back({ref.name, ref.kind, synced});
  }
  return chips;
}

bool shows_undo(size_t index, const git::Commit& commit, const git::RepoInfo& repo) {
  return index == 0 && commit.is_head && repo.status &&
         (!repo.status->upstream || repo.status->ahead > 0);
}

RowSpan visible_rows(size_t count, float row_h, std::optional<size_t> expanded, float files_h,
                     float offset, float viewport_h) {
  if (expanded && *expanded >= count) expanded.reset();
  if (!expanded) files_h = 0;
  // Before the first frame the viewport is unknown: a screenful of any window will do.
  if (viewport_h <= 0) viewport_h = 2000;
  const auto top_of = [&](size_t i) {
    return static_cast<float>(i) * row_h + (expanded && i > *expanded ? files_h : 0);
  };
  const auto index_at = [&](float y) -> size_t {
    // A file area still below the view gives a negative offset, and casting a negative float to
    // `size_t` is undefined.
    y = std::max(0.f, y);
    if (expanded) {
      const float files_top = top_of(*expanded + 1) - files_h;
      if (y >= files_top + files_h)
        return *expanded + 1 + static_cast<size_t>((y - files_top - files_h) / row_h);
      if (y >= files_top) return *expanded;
    }
    return static_cast<size_t>(y / row_h);
  };
  // With 200 rows of 20 px, none expanded, offset 1000 and viewport 400, rows 50 to 70 are seen;
  // 30 more each side give [20, 101), 400 px above and 1980 below.
  const size_t first_seen = std::min(index_at(offset), count);
  const size_t last_seen = std::min(index_at(offset + viewport_h) + 1, count);
  RowSpan span;
  span.first = first_seen > kRowsBeyondView ? first_seen - kRowsBeyondView : 0;
  span.end = std::min(last_seen + kRowsBeyondView, count);
  span.above = top_of(span.first);
  span.below = top_of(count) - top_of(span.end);
  return span;
}

float files_px(const CommitFiles& files) {
  // One line is counted for the loading or empty message too; the 8 is the area's 4 px padding
  // above and below.
  const size_t lines = files && !files->empty() ? files->size() : 1;
  return kFileRowPx * static_cast<float>(lines) + 8;
}

std::optional<std::string> footer_text(size_t rows) {
  if (rows < git::kHistoryLimit) return std::nullopt;
  return "Showing the latest " + std::to_string(git::kHistoryLimit) + " commits";
}

int64_t unix_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

}  // namespace workspace::history_panel
