#include "text/diff.h"

#include "core/split.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_map>

namespace text {

namespace {

using Kind = DiffLine::Kind;

// The most table cells one comparison may fill; a wider middle shows as replaced whole.
constexpr std::size_t kMaxCells = 4'000'000;

constexpr std::uint32_t kUnreachable = std::numeric_limits<std::uint32_t>::max() / 2;

// Lines as small integers, equal lines getting equal ids, so the table compares ints.
std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>> intern(
    std::span<const std::string_view> a, std::span<const std::string_view> b) {
  std::unordered_map<std::string_view, std::uint32_t> ids;
  ids.reserve(a.size() + b.size());
  auto convert = [&](std::span<const std::string_view> lines) {
    std::vector<std::uint32_t> out;
    out.reserve(lines.size());
    for (std::string_view l : lines)
      out.push_back(ids.try_emplace(l, static_cast<std::uint32_t>(ids.size())).first->second);
    return out;
  };
  auto first = convert(a);
  return {std::move(first), convert(b)};
}

// The edit distance (insertions plus removals) from every cell (i, j) to the end,
// kept for a band of diagonals around the one the end lies on; cells outside count as
// unreachable. Cells whose distance is at most the band's half-width are exact, and so
// is every cell of a shortest path when the start's distance is within the band, which
// makes the walk below give the same result as the full table.
class DistanceBand {
 public:
  DistanceBand(std::span<const std::uint32_t> old_ids, std::span<const std::uint32_t> new_ids,
               std::size_t half_width)
      : o_(old_ids), n_(new_ids), w_(half_width), width_(std::min(2 * w_ + 1, n_.size() + 1)) {
    cells_.assign((o_.size() + 1) * width_, kUnreachable);
    for (std::size_t i = o_.size() + 1; i-- > 0;) {
      std::size_t base = row_base(i);
      for (std::size_t j = base + width_; j-- > base;)
        cells_[i * width_ + (j - base)] = compute(i, j);
    }
  }

  bool is_full() const { return width_ == n_.size() + 1; }

  std::uint32_t at(std::size_t i, std::size_t j) const {
    if (i > o_.size() || j > n_.size()) return kUnreachable;
    std::size_t base = row_base(i);
    if (j < base || j >= base + width_) return kUnreachable;
    return cells_[i * width_ + (j - base)];
  }

 private:
  // The first column kept for row i: the band's left edge, kept inside the row.
  std::size_t row_base(std::size_t i) const {
    auto left = static_cast<std::ptrdiff_t>(i + n_.size()) -
                static_cast<std::ptrdiff_t>(o_.size()) - static_cast<std::ptrdiff_t>(w_);
    auto max_base = static_cast<std::ptrdiff_t>(n_.size() + 1 - width_);
    return static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(left, 0, max_base));
  }

  std::uint32_t compute(std::size_t i, std::size_t j) const {
    if (i == o_.size()) return static_cast<std::uint32_t>(n_.size() - j);
    if (j == n_.size()) return static_cast<std::uint32_t>(o_.size() - i);
    if (o_[i] == n_[j]) return at(i + 1, j + 1);
    return std::min(kUnreachable, 1 + std::min(at(i + 1, j), at(i, j + 1)));
  }

  std::span<const std::uint32_t> o_;
  std::span<const std::uint32_t> n_;
  std::size_t w_;
  std::size_t width_;
  std::vector<std::uint32_t> cells_;
};

// A lower bound of the edit distance: every line without an equal partner in the
// other text must be added or removed.
std::size_t distance_floor(std::span<const std::uint32_t> o, std::span<const std::uint32_t> n) {
  std::size_t ids = 0;
  for (std::uint32_t id : o) ids = std::max<std::size_t>(ids, id + 1);
  for (std::uint32_t id : n) ids = std::max<std::size_t>(ids, id + 1);
  std::vector<std::int64_t> balance(ids, 0);
  for (std::uint32_t id : o) ++balance[id];
  for (std::uint32_t id : n) --balance[id];
  std::size_t floor = 0;
  for (std::int64_t b : balance) floor += static_cast<std::size_t>(b < 0 ? -b : b);
  return floor;
}

// The distance table for the middle, widening its band until it is exact; none when
// even the widest band the cap allows is not.
std::optional<DistanceBand> exact_band(std::span<const std::uint32_t> o,
                                       std::span<const std::uint32_t> n) {
  // A middle within the cap always gets its full table.
  std::size_t budget = kMaxCells + o.size() + n.size() + 1;
  std::size_t rows = o.size() + 1;
  auto cells = [&](std::size_t w) { return rows * std::min(2 * w + 1, n.size() + 1); };
  std::size_t widest = cells(n.size()) <= budget ? n.size() : (budget / rows - 1) / 2;
  std::size_t w = distance_floor(o, n) + 16;
  while (cells(w) <= budget) {
    DistanceBand band(o, n, w);
    std::uint32_t distance = band.at(0, 0);
    if (distance <= w || band.is_full()) return band;
    std::size_t next = distance <= 2 * w ? std::size_t{distance} : 2 * w;
    if (cells(next) > budget) next = widest;
    if (next <= w) break;
    w = next;
  }
  return std::nullopt;
}

void emit(LineDiff& out, Kind kind, std::string_view text) {
  out.lines.push_back({kind, std::string(text)});
}

void emit_all(LineDiff& out, Kind kind, std::span<const std::string_view> lines) {
  for (std::string_view l : lines) emit(out, kind, l);
}

// The middle line by line, following a longest common subsequence; on a tie the old
// line is removed first.
void diff_middle(LineDiff& out, std::span<const std::string_view> o,
                 std::span<const std::string_view> n) {
  if (o.empty() || n.empty()) {
    emit_all(out, Kind::Removed, o);
    emit_all(out, Kind::Added, n);
    return;
  }
  auto [oid, nid] = intern(o, n);
  std::optional<DistanceBand> band = exact_band(oid, nid);
  if (!band) {
    emit_all(out, Kind::Removed, o);
    emit_all(out, Kind::Added, n);
    return;
  }
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < o.size() && j < n.size()) {
    if (oid[i] == nid[j]) {
      emit(out, Kind::Same, o[i++]);
      ++j;
    } else if (band->at(i + 1, j) <= band->at(i, j + 1)) {
      emit(out, Kind::Removed, o[i++]);
    } else {
      emit(out, Kind::Added, n[j++]);
    }
  }
  emit_all(out, Kind::Removed, o.subspan(i));
  emit_all(out, Kind::Added, n.subspan(j));
}

}  // namespace

LineDiff diff_lines(std::string_view old_text, std::string_view new_text) {
  std::vector<std::string_view> a = core::split_lines(old_text);
  std::vector<std::string_view> b = core::split_lines(new_text);
  std::size_t prefix = 0;
  while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
  std::size_t suffix = 0;
  std::size_t room = std::min(a.size(), b.size()) - prefix;
  while (suffix < room && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) ++suffix;

  LineDiff out;
  out.lines.reserve(a.size() + b.size() - prefix - suffix);
  std::span<const std::string_view> old_lines(a);
  std::span<const std::string_view> new_lines(b);
  emit_all(out, Kind::Same, old_lines.first(prefix));
  diff_middle(out, old_lines.subspan(prefix, a.size() - prefix - suffix),
              new_lines.subspan(prefix, b.size() - prefix - suffix));
  emit_all(out, Kind::Same, old_lines.last(suffix));
  for (const DiffLine& l : out.lines) {
    if (l.kind == Kind::Added) ++out.added;
    if (l.kind == Kind::Removed) ++out.removed;
  }
  return out;
}

std::vector<std::span<const DiffLine>> hunks(std::span<const DiffLine> lines, std::size_t context) {
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (lines[k].kind == Kind::Same) continue;
    std::size_t start = k >= context ? k - context : 0;
    std::size_t end = std::min(k + context + 1, lines.size());
    if (!ranges.empty() && ranges.back().second >= start) {
      ranges.back().second = std::max(ranges.back().second, end);
    } else {
      ranges.emplace_back(start, end);
    }
  }
  std::vector<std::span<const DiffLine>> excerpts;
  excerpts.reserve(ranges.size());
  for (auto [start, end] : ranges) excerpts.push_back(lines.subspan(start, end - start));
  return excerpts;
}

}  // namespace text
