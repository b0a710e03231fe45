#include "terminal/grid.h"

#include <algorithm>

#include "terminal/screen.h"

namespace terminal {
namespace {

constexpr uint32_t kIndexedTag = 1u << 24;
constexpr uint32_t kRgbTag = 2u << 24;

CellColor unpack(uint32_t c) {
  if ((c & 0xff000000u) == kIndexedTag) return CellColor::indexed(uint8_t(c));
  if ((c & 0xff000000u) == kRgbTag)
    return CellColor::rgb(uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
  return {};
}

PackedCell blank_cell(const Pen& pen) {
  return PackedCell{0, 0, pen.bg};
}

void drop_marks(Row& row, int left, int right) {
  if (row.marks.empty()) return;
  std::erase_if(row.marks, [&](const auto& m) { return m.first >= left && m.first < right; });
}

}  // namespace

uint32_t PackedCell::pack(const CellColor& c) {
  switch (c.kind) {
    case CellColor::Kind::Indexed:
      return kIndexedTag | c.index;
    case CellColor::Kind::Rgb:
      return kRgbTag | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
    case CellColor::Kind::Default:
      break;
  }
  return 0;
}

Cell Row::cell(uint16_t col) const {
  Cell out;
  if (col >= cells.size()) return out;
  const PackedCell& p = cells[col];
  if (p.ch() != 0) out.chars[out.char_count++] = p.ch();
  for (const auto& [at, marks] : this->marks) {
    if (at != col) continue;
    for (char32_t m : marks)
      if (out.char_count < Cell::kMaxChars) out.chars[out.char_count++] = m;
  }
  out.fg = unpack(p.fg);
  out.bg = unpack(p.bg);
  out.bold = p.has(PackedCell::kBold);
  out.dim = p.has(PackedCell::kDim);
  out.italic = p.has(PackedCell::kItalic);
  out.underline = p.has(PackedCell::kUnderline);
  out.inverse = p.has(PackedCell::kInverse);
  out.wide = p.has(PackedCell::kWide);
  out.wide_continuation = p.has(PackedCell::kContinuation);
  return out;
}

void Row::blank(int cols, const Pen& pen) {
  cells.assign(size_t(cols), blank_cell(pen));
  marks.clear();
  wrapped = false;
}

Grid::Grid(int rows, int cols) : rows_(size_t(rows)), cols_(cols) {
  clear(Pen{});
}

void Grid::clear(const Pen& pen) {
  for (Row& r : rows_) r.blank(cols_, pen);
}

void Grid::put(int row, int col, const uint32_t* chars, int width, bool protected_cell,
               const Pen& pen) {
  if (row < 0 || row >= rows() || col < 0 || col >= cols_) return;
  Row& r = at(row);
  uint32_t flags = pen.flags | (width == 2 ? PackedCell::kWide : 0) |
                   (protected_cell ? PackedCell::kProtected : 0);
  r.cells[size_t(col)] = PackedCell{(chars[0] & PackedCell::kCharMask) | flags, pen.fg, pen.bg};
  drop_marks(r, col, col + width);
  if (chars[0] != 0 && chars[1] != 0) {
    std::u32string marks;
    for (size_t k = 1; k < Cell::kMaxChars && chars[k]; ++k) marks += char32_t(chars[k]);
    r.marks.emplace_back(uint16_t(col), std::move(marks));
  }
  if (width == 2 && col + 1 < cols_)
    r.cells[size_t(col) + 1] =
        PackedCell{PackedCell::kContinuation | (pen.flags & ~PackedCell::kWide), pen.fg, pen.bg};
}

void Grid::erase(CellRect rect, bool selective, const Pen& pen) {
  const PackedCell blank = blank_cell(pen);
  for (int r = std::max(rect.top, 0); r < std::min(rect.bottom, rows()); ++r) {
    Row& row = at(r);
    int left = std::max(rect.left, 0), right = std::min(rect.right, cols_);
    for (int c = left; c < right; ++c) {
      PackedCell& cell = row.cells[size_t(c)];
      if (selective && cell.has(PackedCell::kProtected)) continue;
      cell = blank;
    }
    drop_marks(row, left, right);
    // A row erased to its end no longer runs on into the next one.
    if (right == cols_ && !selective) row.wrapped = false;
  }
}

void Grid::move(CellRect dest, CellRect src) {
  const int height = src.bottom - src.top, width = src.right - src.left;
  // Copy in the order that never reads a cell already overwritten.
  const bool up = dest.top <= src.top;
  for (int k = 0; k < height; ++k) {
    int i = up ? k : height - 1 - k;
    const Row& from = at(src.top + i);
    std::vector<PackedCell> cells(from.cells.begin() + src.left,
                                  from.cells.begin() + src.left + width);
    std::vector<std::pair<uint16_t, std::u32string>> marks;
    for (const auto& m : from.marks)
      if (m.first >= src.left && m.first < src.right)
        marks.emplace_back(uint16_t(m.first - src.left + dest.left), m.second);
    Row& to = at(dest.top + i);
    std::copy(cells.begin(), cells.end(), to.cells.begin() + dest.left);
    drop_marks(to, dest.left, dest.left + width);
    for (auto& m : marks) to.marks.push_back(std::move(m));
  }
}

void Grid::scroll_rows(int top, int bottom, int n, const Pen& pen, const Leaving& leaving) {
  const int height = bottom - top;
  if (n == 0 || height <= 0) return;
  const int count = std::min(std::abs(n), height);
  if (n > 0 && leaving)
    for (int k = 0; k < count; ++k) leaving(at(top + k));
  if (top == 0 && bottom == rows()) {
    // The whole screen: the ring turns, and the rows that come in are the ones that left.
    const size_t turn = n > 0 ? size_t(count) : rows_.size() - size_t(count);
    first_ = (first_ + turn) % rows_.size();
  } else {
    // A scrolling region: its rows rotate in place by three reversals, slot by slot.
    auto reverse = [&](int from, int to) {
      for (int i = top + from, j = top + to - 1; i < j; ++i, --j) std::swap(at(i), at(j));
    };
    const int shift = n > 0 ? count : height - count;
    reverse(0, shift);
    reverse(shift, height);
    reverse(0, height);
  }
  const int blank_from = n > 0 ? bottom - count : top;
  for (int k = blank_from; k < blank_from + count; ++k) at(k).blank(cols_, pen);
}

void Grid::unturn() {
  std::rotate(rows_.begin(), rows_.begin() + std::ptrdiff_t(first_), rows_.end());
  first_ = 0;
}

void Grid::resize(int rows, int cols, int drop_top, const Leaving& leaving) {
  drop_top = std::clamp(drop_top, 0, std::max(this->rows() - rows, 0));
  unturn();
  for (int k = 0; k < drop_top; ++k)
    if (leaving) leaving(rows_[size_t(k)]);
  rows_.erase(rows_.begin(), rows_.begin() + drop_top);
  rows_.resize(size_t(rows));
  cols_ = cols;
  for (Row& r : rows_) {
    if (r.cells.size() == size_t(cols)) continue;
    r.cells.resize(size_t(cols), PackedCell{});
    drop_marks(r, cols, 1 << 16);
  }
}

std::vector<Row> Grid::take_rows() {
  unturn();
  return std::exchange(rows_, {});
}

void Grid::set_rows(std::vector<Row> rows, int cols) {
  rows_ = std::move(rows);
  first_ = 0;
  cols_ = cols;
}

namespace {

// One line of text as the rows held it: the cells of its rows in order and the marks
// by cell.
struct Line {
  std::vector<PackedCell> cells;
  std::vector<std::pair<size_t, std::u32string>> marks;
};

bool blank(const PackedCell& c) {
  return c.ch_flags == 0;
}

// Cuts `line` into rows of `cols` cells appended to `out`; each of `follow` holds a cell
// counted from the line's start and is given back as a row of `out` and a column.
void cut(Line& line, int cols, std::vector<Row>& out, std::vector<std::pair<size_t, int>*> follow) {
  const size_t width = size_t(cols);
  const size_t first_row = out.size();
  std::vector<size_t> starts;
  size_t at = 0;
  do {
    size_t end = std::min(at + width, line.cells.size());
    // A wide character whose second half would start the next row goes there whole.
    if (end < line.cells.size() && end > at + 1 && line.cells[end - 1].has(PackedCell::kWide))
      --end;
    starts.push_back(at);
    Row row;
    row.cells.assign(line.cells.begin() + std::ptrdiff_t(at),
                     line.cells.begin() + std::ptrdiff_t(end));
    row.cells.resize(width, PackedCell{});
    for (const auto& [cell, marks] : line.marks)
      if (cell >= at && cell < end) row.marks.emplace_back(uint16_t(cell - at), marks);
    row.wrapped = end < line.cells.size();
    out.push_back(std::move(row));
    at = end;
  } while (at < line.cells.size());
  for (auto* f : follow) {
    size_t cell = f->first;
    size_t k = size_t(std::upper_bound(starts.begin(), starts.end(), cell) - starts.begin()) - 1;
    size_t col = cell - starts[k];
    if (col >= width) {
      // Past the last row's end: the cursor stands at the start of a row still to come.
      out.back().wrapped = true;
      Row next;
      next.cells.assign(width, PackedCell{});
      out.push_back(std::move(next));
      k = out.size() - 1 - first_row;
      col = 0;
    }
    f->first = first_row + k;
    f->second = int(col);
  }
}

}  // namespace

Rewrapped rewrap(std::vector<Row> rows, int cols, size_t cursor_row, int cursor_col, size_t top) {
  Rewrapped out;
  out.rows.reserve(rows.size());
  Line line;
  // The cursor's and the top row's cell from the start of the line they are in.
  std::pair<size_t, int> cursor{0, 0}, top_at{0, 0};
  bool cursor_here = false, top_here = false;
  bool line_start = true;
  for (size_t r = 0; r < rows.size(); ++r) {
    Row& row = rows[r];
    size_t keep = row.cells.size();
    if (!row.wrapped)
      while (keep > 0 && blank(row.cells[keep - 1])) --keep;
    if (line_start && !row.wrapped && keep <= size_t(cols) &&
        (r != cursor_row || cursor_col < cols)) {
      // A line that fits its row as it is keeps the row, erased background and all.
      if (r == cursor_row) {
        out.cursor_row = out.rows.size();
        out.cursor_col = cursor_col;
      }
      if (r == top) out.top = out.rows.size();
      row.cells.resize(size_t(cols), PackedCell{});
      std::erase_if(row.marks, [&](const auto& m) { return m.first >= cols; });
      out.rows.push_back(std::move(row));
      continue;
    }
    // The blank a wide character left at the end of the row before, when it went on to
    // this row whole, is no character of the line.
    if (!line.cells.empty() && blank(line.cells.back()) && !row.cells.empty() &&
        row.cells.front().has(PackedCell::kWide))
      line.cells.pop_back();
    const size_t offset = line.cells.size();
    if (r == cursor_row) {
      cursor = {offset + size_t(std::max(cursor_col, 0)), 0};
      cursor_here = true;
    }
    if (r == top) {
      top_at = {offset, 0};
      top_here = true;
    }
    for (auto& m : row.marks) line.marks.emplace_back(offset + m.first, std::move(m.second));
    line.cells.insert(line.cells.end(), row.cells.begin(),
                      row.cells.begin() + std::ptrdiff_t(keep));
    line_start = !row.wrapped;
    if (row.wrapped && r + 1 < rows.size()) continue;
    if (cursor_here && line.cells.size() < cursor.first) line.cells.resize(cursor.first);
    std::vector<std::pair<size_t, int>*> follow;
    if (cursor_here) follow.push_back(&cursor);
    if (top_here) follow.push_back(&top_at);
    cut(line, cols, out.rows, follow);
    if (cursor_here) {
      out.cursor_row = cursor.first;
      out.cursor_col = cursor.second;
    }
    if (top_here) out.top = top_at.first;
    cursor_here = top_here = false;
    line = Line{};
    line_start = true;
  }
  return out;
}

}  // namespace terminal
