/*
 * Answers column and x queries on a line from stored running totals, so that only the stretch
 * after the nearest checkpoint has to be measured. Each long line gets an entry on its first
 * query, and x values are added once a measure is given. An edit goes through two calls, note_edit
 * before the text changes and after_edit once it has, which either patches the noted line or drops
 * entries.
 */
#include "editor/line_index.h"

#include <algorithm>

namespace editor {

namespace {

// A cluster never reaches further than this, so an edit can move cluster edges only
// this close to it.
constexpr std::size_t kClusterReach = 64;

// The last checkpoint at or before `byte`.
std::size_t point_before(const std::vector<LineCheckpoint>& points, std::size_t byte) {
  // Needs a first point at byte 0, so the subtraction can't wrap. With points at 0, 4096 and 8192,
  // byte 4096 gives index 1: a checkpoint counts for its own byte.
  auto after = std::upper_bound(points.begin(), points.end(), byte,
                                [](std::size_t b, const LineCheckpoint& p) { return b < p.byte; });
  return static_cast<std::size_t>(after - points.begin()) - 1;
}

}  // namespace

DisplayColumn LineIndex::display_column(std::size_t line, std::string_view text,
                                        std::size_t column) {
  if (text.size() < kMinBytes) return editor::display_column(text, column);
  column = std::min(column, text.size());
  const Entry& e = entry(line, text);
  const LineCheckpoint& p = e.points[point_before(e.points, column)];
  return {p.columns + editor::display_column(text.substr(p.byte), column - p.byte).value};
}

const std::vector<LineCheckpoint>& LineIndex::measured(std::size_t line, std::string_view text,
                                                       const LineMeasure& measure) {
  Entry& e = entry(line, text);
  // A new measure recomputes x alone, since bytes and columns don't depend on it. Each x builds on
  // the previous one, so the order matters.
  if (!e.measure || !e.measure->same_as(measure)) {
    e.measure.emplace(measure);
    for (std::size_t i = 1; i < e.points.size(); ++i) {
      const LineCheckpoint& prev = e.points[i - 1];
      e.points[i].x = prev.x + measure.width(text.substr(prev.byte, e.points[i].byte - prev.byte));
    }
  }
  return e.points;
}

double LineIndex::x_at(std::size_t line, std::string_view text, std::size_t column,
                       const LineMeasure& measure) {
  column = std::min(column, text.size());
  if (text.size() < kMinBytes) return measure.width(text.substr(0, column));
  const LineCheckpoint& p =
      measured(line, text, measure)[point_before(entry(line, text).points, column)];
  return p.x + measure.width(text.substr(p.byte, column - p.byte));
}

LineIndex::Entry& LineIndex::entry(std::size_t line, std::string_view text) {
  Entry& e = lines_[line];
  // Only the length is compared, so an edit that keeps the length must be reported through
  // after_edit or the old totals stay in use.
  if (!e.points.empty() && e.length == text.size()) return e;
  e.points.assign(1, LineCheckpoint{});
  e.measure.reset();
  e.length = text.size();
  fill(e, text, 0, text.size());
  return e;
}

std::pair<LineCheckpoint, std::size_t> LineIndex::fill(Entry& e, std::string_view text,
                                                       std::size_t from_index,
                                                       std::size_t to_byte) {
  std::vector<LineCheckpoint> added;
  LineCheckpoint at = e.points[from_index];
  while (at.byte < to_byte) {
    std::size_t end = std::min(LineMeasure::block_end(text, at.byte), to_byte);
    std::string_view block = text.substr(at.byte, end - at.byte);
    at.columns += editor::display_width(block).value;
    at.tabs += static_cast<std::size_t>(std::count(block.begin(), block.end(), '\t'));
    if (e.measure) at.x += e.measure->width(block);
    at.byte = end;
    // The totals at `to_byte` are returned, not stored, because patch already holds a checkpoint
    // there.
    if (end < to_byte) added.push_back(at);
  }
  auto where = e.points.begin() + static_cast<std::ptrdiff_t>(from_index) + 1;
  e.points.insert(where, added.begin(), added.end());
  return {at, added.size()};
}

void LineIndex::note_edit(std::size_t line, std::size_t start, std::size_t end,
                          std::size_t inserted) {
  pending_ = Edit{line, start, end, inserted};
}

void LineIndex::after_edit(std::size_t first,
                           const std::function<std::string_view(std::size_t)>& line_text) {
  // Taking the note out keeps it from being applied to a later edit.
  std::optional<Edit> edit = std::exchange(pending_, std::nullopt);
  if (edit && edit->line == first) {
    // One line changed in place: the lines after it keep their totals.
    if (auto it = lines_.find(first); it != lines_.end())
      patch(it->second, *edit, line_text(first));
    return;
  }
  // Line numbers from here on may now name other lines, so their entries can't be kept.
  lines_.erase(lines_.lower_bound(first), lines_.end());
}

void LineIndex::patch(Entry& e, const Edit& edit, std::string_view text) {
  if (e.points.empty() || e.length < edit.end ||
      e.length - (edit.end - edit.start) + edit.inserted != text.size()) {
    // Empty points make entry() rebuild the line.
    e.points.clear();  // not the edit it was told of: built again when next asked
    return;
  }
  std::size_t old_length = std::exchange(e.length, text.size());
  // Checkpoints up to `lo` keep their totals; from the first one at or after `hi` on
  // they shift by what the edit changed; those between are measured again.
  std::size_t lo = edit.start > kClusterReach ? edit.start - kClusterReach : 0;
  std::size_t hi = edit.end + kClusterReach;
  std::size_t p = point_before(e.points, lo);
  std::size_t q = p + 1;
  while (q < e.points.size() && e.points[q].byte < hi) ++q;
  // No old checkpoint is left beyond the edit's reach to join up with, so everything after `p` is
  // measured again.
  if (hi >= old_length || q == e.points.size()) {
    e.points.resize(p + 1);
    fill(e, text, p, text.size());
    return;
  }
  LineCheckpoint old_q = e.points[q];
  e.points.erase(e.points.begin() + static_cast<std::ptrdiff_t>(p) + 1,
                 e.points.begin() + static_cast<std::ptrdiff_t>(q));
  // Replacing [5000, 5003) with 5 bytes moves a checkpoint at 8192 to 8194. Subtracting first
  // can't wrap, as `old_q` lies past the edit's end.
  std::size_t new_q = old_q.byte - edit.end + edit.start + edit.inserted;
  auto [reached, added] = fill(e, text, p, new_q);
  // Starts at the old `q` itself, which takes exactly the `reached` totals; later checkpoints keep
  // their distance from it.
  for (std::size_t i = p + 1 + added; i < e.points.size(); ++i) {
    LineCheckpoint& c = e.points[i];
    c.byte = c.byte - old_q.byte + new_q;
    c.columns = c.columns - old_q.columns + reached.columns;
    c.tabs = c.tabs - old_q.tabs + reached.tabs;
    c.x += reached.x - old_q.x;
  }
}

}  // namespace editor
