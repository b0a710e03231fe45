/*
 * Turns program output into rows of cells and reads them back as text. Bytes go through the escape
 * filter to Host, which passes them on to libvterm; libvterm calls back into Callbacks, which
 * change the grid in use, the pen and the scrollback. Rows leaving the top of the primary grid
 * enter a ring with its oldest row at head_, and the view offset counts back from its newest. The
 * readers go through visible_row, which joins ring and grid into one run of rows. wrap_row_ links
 * one glyph to the next, so each callback that moves the cursor or whole rows must keep it right
 * or reset it.
 */
#include "terminal/screen.h"

#include <algorithm>

#include "text/unicode.h"

namespace terminal {
namespace {

// The default test comes first because libvterm marks a default colour with a flag beside its
// indexed or RGB kind, and such a colour must be stored as 0 rather than as the value it holds.
uint32_t color_of(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return 0;
  if (VTERM_COLOR_IS_INDEXED(&c)) return PackedCell::pack(CellColor::indexed(c.indexed.idx));
  return PackedCell::pack(CellColor::rgb(c.rgb.red, c.rgb.green, c.rgb.blue));
}

void set_flag(Pen& pen, uint32_t flag, bool on) {
  pen.flags = on ? pen.flags | flag : pen.flags & ~flag;
}

CellRect rect_of(VTermRect r) {
  return {r.start_row, r.end_row, r.start_col, r.end_col};
}

void discard_output(const char*, size_t, void*) {}

// At four times its size, a full piece costs libvterm 64 KB of stack.
constexpr size_t kWritePiece = 16384;

}  // namespace

std::string Cell::text() const {
  std::string out;
  append_text(out);
  return out;
}

void Cell::append_text(std::string& out) const {
  for (size_t k = 0; k < char_count; ++k) text::append_utf8(out, chars[k]);
}

// Feeds libvterm and answers the filter's questions about the grid.
class Screen::Host final : public EscapeFilter::Host {
 public:
  explicit Host(Screen& s) : s_(s) {}
  // libvterm decodes each write into a buffer on the stack four times its size: long
  // input goes in pieces.
  void pass(std::string_view bytes) override {
    // A piece may end inside a sequence or a UTF-8 character; libvterm keeps its parser state
    // between writes.
    while (!bytes.empty()) {
      size_t n = std::min(bytes.size(), kWritePiece);
      vterm_input_write(s_.vt_.get(), bytes.data(), n);
      bytes.remove_prefix(n);
    }
  }
  GridPos cursor() const override { return s_.cursor(); }
  GridPos size() const override { return {s_.rows(), s_.cols()}; }
  int last_char_width() const override { return s_.last_char_width_; }
  void erase_scrollback() override {
    // Head, count and offset must go to zero with the ring, as they index into it; shrink_to_fit
    // then gives the memory back.
    s_.head_ = 0;
    s_.count_ = 0;
    s_.offset_ = 0;
    s_.ring_.clear();
    s_.ring_.shrink_to_fit();
  }

 private:
  Screen& s_;
};

// What libvterm's state layer asks of the cells.
struct Screen::Callbacks {
  static Screen& self(void* user) { return *static_cast<Screen*>(user); }

  static int putglyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
    Screen& s = self(user);
    s.grid().put(pos.row, pos.col, info->chars, info->width, info->protected_cell, s.pen_);
    s.last_char_width_ = info->width;
    if (!s.alternate_) s.note_glyph(pos.row, pos.col, info->width);
    return 1;
  }
  // A cursor that leaves the last column ends a wrap about to happen: the next glyph at
  // the start of the next row then starts a line of its own.
  static int movecursor(VTermPos pos, VTermPos, int, void* user) {
    Screen& s = self(user);
    // Two columns are tolerated because a wide glyph filling the row stands on the last two: at 80
    // columns, the cursor at 78 or 79 keeps the pending wrap, and 77 drops it.
    if (s.wrap_row_ && (pos.row != *s.wrap_row_ || pos.col + 2 < s.primary_.cols()))
      s.wrap_row_.reset();
    return 1;
  }
  static int scrollrect(VTermRect rect, int downward, int rightward, void* user) {
    Screen& s = self(user);
    Grid& g = s.grid();
    // Whole rows move as rows; anything narrower is moved cell by cell by libvterm
    // through moverect and erase.
    if (rightward != 0 || rect.start_col != 0 || rect.end_col != g.cols()) {
      s.wrap_row_.reset();
      // Returning 0 tells libvterm that the scroll was not handled, which makes it fall back to
      // the smaller steps.
      return 0;
    }
    s.follow_wrap_row(rect.start_row, rect.end_row, downward);
    Grid::Leaving leaving;
    // Only rows leaving the very top of the primary screen become history; a scroll region that
    // starts lower, or the alternate screen, loses its rows.
    if (!s.alternate_ && rect.start_row == 0 && downward > 0)
      leaving = [&s](Row& row) { s.push_row(row); };
    g.scroll_rows(rect.start_row, rect.end_row, downward, s.pen_, leaving);
    return 1;
  }
  static int moverect(VTermRect dest, VTermRect src, void* user) {
    self(user).grid().move(rect_of(dest), rect_of(src));
    return 1;
  }
  static int erase(VTermRect rect, int selective, void* user) {
    Screen& s = self(user);
    s.grid().erase(rect_of(rect), selective, s.pen_);
    return 1;
  }
  static int initpen(void* user) {
    self(user).pen_ = Pen{};
    return 1;
  }
  static int setpenattr(VTermAttr attr, VTermValue* v, void* user) {
    Pen& pen = self(user).pen_;
    switch (attr) {
      case VTERM_ATTR_BOLD:
        set_flag(pen, PackedCell::kBold, v->boolean);
        break;
      case VTERM_ATTR_UNDERLINE:
        set_flag(pen, PackedCell::kUnderline, v->number != 0);
        break;
      case VTERM_ATTR_ITALIC:
        set_flag(pen, PackedCell::kItalic, v->boolean);
        break;
      case VTERM_ATTR_REVERSE:
        set_flag(pen, PackedCell::kInverse, v->boolean);
        break;
      // The escape filter turns half intensity into an alternative font.
      case VTERM_ATTR_FONT:
        set_flag(pen, PackedCell::kDim, v->number != 0);
        break;
      case VTERM_ATTR_FOREGROUND:
        pen.fg = color_of(v->color, true);
        break;
      case VTERM_ATTR_BACKGROUND:
        pen.bg = color_of(v->color, false);
        break;
      default:
        break;
    }
    return 1;
  }
  static int settermprop(VTermProp prop, VTermValue* v, void* user) {
    Screen& s = self(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) s.cursor_visible_ = v->boolean;
    // The test for a change keeps a repeated switch to the alternate screen from wiping what the
    // program has drawn there. The primary grid is left as it is.
    if (prop == VTERM_PROP_ALTSCREEN && bool(v->boolean) != s.alternate_) {
      s.alternate_ = v->boolean;
      if (s.alternate_) s.alternate_grid_.clear(s.pen_);
    }
    return 1;
  }
  static int resize(int rows, int cols, VTermPos* delta, void* user) {
    Screen& s = self(user);
    s.wrap_row_.reset();
    if (cols != s.primary_.cols()) {
      // Another width: the lines of the scrollback and the screen are cut again.
      const GridPos before = s.cursor();
      const GridPos after = s.rewrap_primary(rows, cols);
      s.alternate_grid_.resize(rows, cols, 0, nullptr);
      // libvterm adds the delta to its cursor, so it gets the distance the cursor's text moved. On
      // the alternate screen the cursor belongs to the other grid and the delta stays untouched.
      if (delta && !s.alternate_) {
        delta->row = int(after.row) - int(before.row);
        delta->col = int(after.col) - int(before.col);
      }
      return 1;
    }
    // A cursor below the new last row keeps its line: the lines above it go to the
    // scrollback.
    int drop = 0;
    // With the cursor on row 30 and 24 rows to come, 30 - 24 + 1 = 7 rows leave and the cursor
    // ends on row 23, the last one.
    if (!s.alternate_) drop = std::max(0, int(s.cursor().row) - rows + 1);
    s.primary_.resize(rows, cols, drop, [&s](Row& row) { s.push_row(row); });
    s.alternate_grid_.resize(rows, cols, 0, nullptr);
    if (delta) delta->row -= drop;
    return 1;
  }
  static int ignore(void*) { return 1; }
  static int ignore_lineinfo(int, const VTermLineInfo*, const VTermLineInfo*, void*) { return 1; }

  // The entries are matched by position to libvterm's struct, so their order must not change; the
  // first ignore takes the place of the bell.
  static constexpr VTermStateCallbacks table = {
      putglyph,   movecursor,  scrollrect, moverect, erase,           initpen,
      setpenattr, settermprop, ignore,     resize,   ignore_lineinfo,
  };
};

Screen::Screen(uint16_t rows, uint16_t cols, size_t scrollback_limit)
    : vt_(vterm_new(std::max<int>(rows, 1), std::max<int>(cols, 1))),
      primary_(std::max<int>(rows, 1), std::max<int>(cols, 1)),
      alternate_grid_(std::max<int>(rows, 1), std::max<int>(cols, 1)),
      limit_(scrollback_limit) {
  vterm_set_utf8(vt_.get(), 1);
  // Replies are ours to make: whatever libvterm would answer is dropped.
  vterm_output_set_callback(vt_.get(), discard_output, nullptr);
  state_ = vterm_obtain_state(vt_.get());
  // libvterm keeps this pointer for its callbacks, so a Screen must stay at one address; its copy
  // operations are deleted.
  vterm_state_set_callbacks(state_, &Callbacks::table, this);
  vterm_state_set_bold_highbright(state_, 0);
  // The reset comes after the callbacks are set because it reports the starting pen and properties
  // through them.
  vterm_state_reset(state_, 1);
}

Screen::~Screen() = default;

void Screen::push_row(Row& row) {
  // With no scrollback allowed the row stays with the grid, and the ring size is never used as a
  // divisor.
  if (limit_ == 0) return;
  if (ring_.size() < limit_) {
    ring_.push_back(std::move(row));
    row = Row{};
    ++count_;
  } else {
    // Full: the oldest row makes room, and its storage is reused.
    std::swap(ring_[head_], row);
    // With three slots and head_ at 2, the new row takes slot 2 and head_ wraps to 0, now the
    // oldest.
    head_ = (head_ + 1) % ring_.size();
  }
  // While scrolled back the view stays on the same lines.
  if (offset_ > 0) offset_ = std::min(offset_ + 1, count_);
}

void Screen::note_glyph(int row, int col, int width) {
  if (wrap_row_ && col == 0 && *wrap_row_ == row - 1) {
    // On row 0 the row above is the newest of the scrollback, reached when wrap_row_ is -1. The
    // scrollback may have been erased in between, hence the test on count_.
    if (row > 0)
      primary_.row_at(row - 1).wrapped = true;
    else if (count_ > 0)
      ring_[(head_ + count_ - 1) % ring_.size()].wrapped = true;
  }
  wrap_row_.reset();
  // The width counts: at 80 columns a wide glyph at column 78 fills the row just as a narrow one
  // at 79 does.
  if (col + width >= primary_.cols()) wrap_row_ = row;
}

void Screen::follow_wrap_row(int top, int bottom, int up) {
  if (!wrap_row_ || *wrap_row_ < top || *wrap_row_ >= bottom) return;
  // Scrolling up by one takes row 23 to 22 and row 0 to -1, which note_glyph reads as the newest
  // scrollback row. Row 0 scrolled up by three gives -3, no longer the newest, and is forgotten.
  const int moved = *wrap_row_ - up;
  // A row scrolled off the top of the screen is the newest of the scrollback.
  const bool kept = moved >= top || (top == 0 && moved == -1 && !alternate_ && limit_ > 0);
  if (kept && moved < bottom)
    wrap_row_ = moved;
  else
    wrap_row_.reset();
}

GridPos Screen::rewrap_primary(int rows, int cols) {
  std::vector<Row> all;
  all.reserve(count_ + size_t(primary_.rows()));
  // Scrollback and screen are joined oldest first into one list, so a line that runs from one into
  // the other is cut again as a whole. The ring's rows are moved out and it must be refilled
  // below.
  for (size_t i = 0; i < count_; ++i) all.push_back(std::move(ring_[(head_ + i) % ring_.size()]));
  const size_t top = all.size();
  for (Row& row : primary_.take_rows()) all.push_back(std::move(row));
  // On the alternate screen the primary's cursor is the program's to restore: its
  // text is followed from the last row that holds any.
  size_t cursor_row = top;
  int cursor_col = 0;
  if (!alternate_) {
    cursor_row = top + cursor().row;
    cursor_col = cursor().col;
  } else {
    // If the whole screen is blank, the cursor row stays at its top row.
    for (size_t r = all.size(); r > top; --r)
      if (!row_is_blank(all[r - 1])) {
        cursor_row = r - 1;
        break;
      }
  }
  Rewrapped cut = rewrap(std::move(all), cols, cursor_row, cursor_col, top);
  // The screen starts where it started, lower when the text up to the cursor, and the
  // text after it, need more rows; the cursor's row stays on it.
  size_t end = cut.cursor_row + 1;
  for (size_t r = cut.rows.size(); r > end; --r)
    if (!row_is_blank(cut.rows[r - 1])) {
      end = r;
      break;
    }
  // Say the screen is 24 rows high and started at row 100: text ending at row 130 makes end 131,
  // so it now starts at 131 - 24 = 107.
  size_t first = std::max(cut.top, end > size_t(rows) ? end - size_t(rows) : 0);
  // Long text below the cursor could push the start past the cursor's row; this limit keeps that
  // row on the screen at the cost of rows at the bottom.
  first = std::min(first, cut.cursor_row);

  ring_.clear();
  head_ = 0;
  // Only the newest limit_ rows before the screen are kept. They go in from slot 0, which is why
  // head_ was reset.
  for (size_t r = first > limit_ ? first - limit_ : 0; r < first; ++r)
    ring_.push_back(std::move(cut.rows[r]));
  count_ = ring_.size();
  offset_ = std::min(offset_, count_);
  std::vector<Row> screen;
  screen.reserve(size_t(rows));
  for (size_t r = first; r < cut.rows.size() && screen.size() < size_t(rows); ++r)
    screen.push_back(std::move(cut.rows[r]));
  while (screen.size() < size_t(rows)) {
    Row blank;
    blank.blank(cols, Pen{});
    screen.push_back(std::move(blank));
  }
  primary_.set_rows(std::move(screen), cols);
  // Both limits on first hold the cursor's row between 0 and rows - 1, so the subtraction cannot
  // wrap around.
  return {uint16_t(cut.cursor_row - first), uint16_t(cut.cursor_col)};
}

// Background colour does not count as content, but a cell with any flag set does, even without a
// character.
bool Screen::row_is_blank(const Row& row) {
  return std::all_of(row.cells.begin(), row.cells.end(),
                     [](const PackedCell& c) { return c.ch_flags == 0; });
}

void Screen::feed(std::string_view bytes) {
  Host host(*this);
  filter_.feed(bytes, host);
}

// The filter lives for this call only, so what it gathers does not end up in filter_, from which
// replies and modes are read.
void Screen::feed_local(std::string_view bytes) {
  Host host(*this);
  EscapeFilter local;
  local.feed(bytes, host);
}

uint16_t Screen::rows() const {
  return uint16_t(grid().rows());
}

uint16_t Screen::cols() const {
  return uint16_t(grid().cols());
}

// The grids are not touched here: libvterm calls Callbacks::resize, which changes them and
// corrects the cursor.
void Screen::resize(uint16_t rows, uint16_t cols) {
  vterm_set_size(vt_.get(), std::max<int>(rows, 1), std::max<int>(cols, 1));
}

GridPos Screen::cursor() const {
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  return {uint16_t(std::max(pos.row, 0)), uint16_t(std::max(pos.col, 0))};
}

size_t Screen::scrollback_offset() const {
  // offset_ itself is not cleared on the alternate screen, so the earlier view can return when the
  // program leaves it.
  return alternate_ ? 0 : std::min(offset_, count_);
}

void Screen::set_scrollback_offset(size_t offset) {
  offset_ = alternate_ ? 0 : std::min(offset, count_);
}

size_t Screen::scrollback_memory() const {
  // Capacity is counted instead of size, as recycled rows keep their storage.
  size_t bytes = ring_.capacity() * sizeof(Row);
  for (const Row& row : ring_) {
    bytes += row.cells.capacity() * sizeof(PackedCell);
    bytes += row.marks.capacity() * sizeof(row.marks[0]);
  }
  return bytes;
}

// The index must be below count_; on an empty ring the remainder would divide by zero.
const Row& Screen::scrollback_row(size_t index_from_oldest) const {
  return ring_[(head_ + index_from_oldest) % ring_.size()];
}

const Row* Screen::visible_row(uint16_t row) const {
  if (row >= rows()) return nullptr;
  size_t offset = scrollback_offset();
  // With 100 scrollback rows and an offset of 5, visible row 2 is scrollback row 97 and visible
  // row 7 is grid row 2.
  if (row < offset) return &scrollback_row(count_ - offset + row);
  return &grid().row(int(row - offset));
}

Cell Screen::cell(uint16_t row, uint16_t col) const {
  const Row* r = visible_row(row);
  return r && col < cols() ? r->cell(col) : Cell{};
}

std::string Screen::cells_text(uint16_t row, uint16_t from, uint16_t to) const {
  std::string out;
  const Row* r = visible_row(row);
  if (!r) return out;
  for (uint16_t col = from; col < to; ++col) {
    Cell c = r->cell(col);
    // The first column of a wide character has already given its text, so the second must not add
    // a space.
    if (c.wide_continuation) continue;
    if (c.empty())
      out += ' ';
    else
      c.append_text(out);
  }
  // For a row of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, which erases
  // the whole string.
  out.erase(out.find_last_not_of(' ') + 1);
  return out;
}

std::string Screen::row_text(uint16_t row) const {
  return cells_text(row, 0, cols());
}

std::string Screen::contents_between(GridPos start, GridPos end) const {
  std::string out;
  const uint16_t width = cols();
  for (uint16_t row = start.row; row <= end.row && row < rows(); ++row) {
    uint16_t from = row == start.row ? start.col : 0;
    // The end column is exclusive and limited to the width; an end at column 0 adds the line break
    // but no text from that row.
    uint16_t to = row == end.row ? std::min(end.col, width) : width;
    if (row != start.row) out += '\n';
    if (from < to) out += cells_text(row, from, to);
  }
  return out;
}

std::string Screen::contents() const {
  std::string out;
  for (uint16_t row = 0; row < rows(); ++row) {
    if (row > 0) out += '\n';
    out += row_text(row);
  }
  // Rows come without trailing blanks, so blank rows at the bottom are bare line breaks and are
  // cut here; blank rows above text remain.
  out.erase(out.find_last_not_of('\n') + 1);
  return out;
}

}  // namespace terminal
