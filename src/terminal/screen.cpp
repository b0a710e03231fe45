#include "terminal/screen.h"

#include <algorithm>

#include "terminal/utf8.h"

namespace terminal {
namespace {

constexpr uint32_t kWideContinuation = 0xffffffff;

enum Flag : uint8_t {
  kBold = 1,
  kDim = 2,
  kItalic = 4,
  kUnderline = 8,
  kInverse = 16,
  kWide = 32,
  kContinuation = 64,
};

CellColor color_of(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return {};
  if (VTERM_COLOR_IS_INDEXED(&c)) return CellColor::indexed(c.indexed.idx);
  return CellColor::rgb(c.rgb.red, c.rgb.green, c.rgb.blue);
}

uint8_t flags_of(const VTermScreenCell& c) {
  uint8_t f = 0;
  if (c.attrs.bold) f |= kBold;
  // The escape filter turns half intensity into an alternative font.
  if (c.attrs.font != 0) f |= kDim;
  if (c.attrs.italic) f |= kItalic;
  if (c.attrs.underline) f |= kUnderline;
  if (c.attrs.reverse) f |= kInverse;
  if (c.width == 2) f |= kWide;
  if (c.chars[0] == kWideContinuation) f |= kContinuation;
  return f;
}

void apply_flags(Cell& cell, uint8_t f) {
  cell.bold = f & kBold;
  cell.dim = f & kDim;
  cell.italic = f & kItalic;
  cell.underline = f & kUnderline;
  cell.inverse = f & kInverse;
  cell.wide = f & kWide;
  cell.wide_continuation = f & kContinuation;
}

void discard_output(const char*, size_t, void*) {}

}  // namespace

std::string Cell::text() const {
  std::string out;
  append_text(out);
  return out;
}

void Cell::append_text(std::string& out) const {
  for (size_t k = 0; k < char_count; ++k) utf8::append(out, chars[k]);
}

// Feeds libvterm and answers the filter's questions about the grid.
class Screen::Host final : public EscapeFilter::Host {
 public:
  explicit Host(Screen& s) : s_(s) {}
  void pass(std::string_view bytes) override {
    if (!bytes.empty()) vterm_input_write(s_.vt_.get(), bytes.data(), bytes.size());
  }
  GridPos cursor() const override { return s_.cursor(); }
  GridPos size() const override { return {s_.rows(), s_.cols()}; }
  void erase_scrollback() override {
    s_.head_ = 0;
    s_.count_ = 0;
    s_.offset_ = 0;
    s_.ring_.clear();
    s_.ring_.shrink_to_fit();
  }

 private:
  Screen& s_;
};

Screen::Screen(uint16_t rows, uint16_t cols, size_t scrollback_limit)
    : vt_(vterm_new(std::max<int>(rows, 1), std::max<int>(cols, 1))), limit_(scrollback_limit) {
  vterm_set_utf8(vt_.get(), 1);
  // Replies are ours to make: whatever libvterm would answer is dropped.
  vterm_output_set_callback(vt_.get(), discard_output, nullptr);
  state_ = vterm_obtain_state(vt_.get());
  screen_ = vterm_obtain_screen(vt_.get());
  callbacks_.sb_pushline = on_push_line;
  callbacks_.settermprop = on_term_prop;
  vterm_screen_set_callbacks(screen_, &callbacks_, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_state_set_bold_highbright(state_, 0);
  vterm_screen_reset(screen_, 1);
}

Screen::~Screen() = default;

int Screen::on_push_line(int cols, const VTermScreenCell* cells, void* user) {
  static_cast<Screen*>(user)->push_line(cols, cells);
  return 1;
}

int Screen::on_term_prop(VTermProp prop, VTermValue* value, void* user) {
  auto* self = static_cast<Screen*>(user);
  if (prop == VTERM_PROP_ALTSCREEN) self->alternate_ = value->boolean;
  if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = value->boolean;
  return 1;
}

void Screen::push_line(int cols, const VTermScreenCell* cells) {
  if (limit_ == 0) return;
  Line* line;
  if (ring_.size() < limit_) {
    line = &ring_.emplace_back();
    ++count_;
  } else {
    // Full: the oldest line makes room, and its storage is reused.
    line = &ring_[head_];
    head_ = (head_ + 1) % ring_.size();
  }
  // While scrolled back the view stays on the same lines.
  if (offset_ > 0) offset_ = std::min(offset_ + 1, count_);
  int used = cols;
  while (used > 0) {
    const VTermScreenCell& c = cells[used - 1];
    bool blank = (c.chars[0] == 0 || c.chars[0] == ' ') && VTERM_COLOR_IS_DEFAULT_BG(&c.bg) &&
                 !c.attrs.reverse && !c.attrs.underline;
    if (!blank) break;
    --used;
  }
  line->cells.resize(size_t(used));
  line->marks.clear();
  for (int k = 0; k < used; ++k) {
    const VTermScreenCell& c = cells[k];
    StoredCell& s = line->cells[size_t(k)];
    s.ch = c.chars[0] == kWideContinuation ? 0 : c.chars[0];
    s.fg = color_of(c.fg, true);
    s.bg = color_of(c.bg, false);
    s.flags = flags_of(c);
    if (s.ch != 0 && c.chars[1] != 0) {
      std::u32string marks;
      for (size_t m = 1; m < Cell::kMaxChars && c.chars[m]; ++m) marks += char32_t(c.chars[m]);
      line->marks.emplace_back(uint16_t(k), std::move(marks));
    }
  }
}

void Screen::feed(std::string_view bytes) {
  Host host(*this);
  filter_.feed(bytes, host);
}

uint16_t Screen::rows() const {
  int rows, cols;
  vterm_get_size(vt_.get(), &rows, &cols);
  return uint16_t(rows);
}

uint16_t Screen::cols() const {
  int rows, cols;
  vterm_get_size(vt_.get(), &rows, &cols);
  return uint16_t(cols);
}

void Screen::resize(uint16_t rows, uint16_t cols) {
  vterm_set_size(vt_.get(), std::max<int>(rows, 1), std::max<int>(cols, 1));
}

GridPos Screen::cursor() const {
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  return {uint16_t(std::max(pos.row, 0)), uint16_t(std::max(pos.col, 0))};
}

size_t Screen::scrollback_offset() const {
  return alternate_ ? 0 : std::min(offset_, count_);
}

void Screen::set_scrollback_offset(size_t offset) {
  offset_ = alternate_ ? 0 : std::min(offset, count_);
}

size_t Screen::scrollback_memory() const {
  size_t bytes = ring_.capacity() * sizeof(Line);
  for (const Line& line : ring_) {
    bytes += line.cells.capacity() * sizeof(StoredCell);
    bytes += line.marks.capacity() * sizeof(line.marks[0]);
  }
  return bytes;
}

const Screen::Line& Screen::scrollback_line(size_t index_from_oldest) const {
  return ring_[(head_ + index_from_oldest) % ring_.size()];
}

Cell Screen::stored_cell(const Line& line, uint16_t col) const {
  Cell cell;
  if (col >= line.cells.size()) return cell;
  const StoredCell& s = line.cells[col];
  if (s.ch != 0) cell.chars[cell.char_count++] = s.ch;
  for (auto& [at, marks] : line.marks) {
    if (at != col) continue;
    for (char32_t m : marks)
      if (cell.char_count < Cell::kMaxChars) cell.chars[cell.char_count++] = m;
  }
  cell.fg = s.fg;
  cell.bg = s.bg;
  apply_flags(cell, s.flags);
  return cell;
}

Cell Screen::grid_cell(int row, int col) const {
  VTermScreenCell v;
  Cell cell;
  if (!vterm_screen_get_cell(screen_, VTermPos{row, col}, &v)) return cell;
  if (v.chars[0] != kWideContinuation)
    for (size_t k = 0; k < Cell::kMaxChars && v.chars[k]; ++k)
      cell.chars[cell.char_count++] = v.chars[k];
  cell.fg = color_of(v.fg, true);
  cell.bg = color_of(v.bg, false);
  apply_flags(cell, flags_of(v));
  return cell;
}

Cell Screen::cell(uint16_t row, uint16_t col) const {
  if (row >= rows() || col >= cols()) return {};
  size_t offset = scrollback_offset();
  if (row < offset) return stored_cell(scrollback_line(count_ - offset + row), col);
  return grid_cell(int(row - offset), col);
}

std::string Screen::cells_text(uint16_t row, uint16_t from, uint16_t to) const {
  std::string out;
  for (uint16_t col = from; col < to; ++col) {
    Cell c = cell(row, col);
    if (c.wide_continuation) continue;
    if (c.empty())
      out += ' ';
    else
      c.append_text(out);
  }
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
  out.erase(out.find_last_not_of('\n') + 1);
  return out;
}

}  // namespace terminal
