// The cells of a terminal grid as the screen model keeps them: rows of packed cells
// with the operations a terminal performs on them (put a glyph, erase, move, scroll,
// resize). Rows are separate objects, so scrolling moves rows instead of cells and a
// row that leaves the top can be handed over to the scrollback whole. They are kept as
// a ring: scrolling the whole screen, what a flood of output does line after line,
// turns the ring instead of moving every row.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace terminal {

struct Cell;
struct CellColor;

// A cell in 12 bytes: the base character and flags, and the two colours packed.
struct PackedCell {
  uint32_t ch_flags = 0;  // character in the low 21 bits, flags above
  uint32_t fg = 0;        // 0 default, else kind in the top byte and value below
  uint32_t bg = 0;

  static constexpr uint32_t kCharMask = 0x1fffff;
  static constexpr uint32_t kBold = 1u << 21, kDim = 1u << 22, kItalic = 1u << 23,
                            kUnderline = 1u << 24, kInverse = 1u << 25, kWide = 1u << 26,
                            kContinuation = 1u << 27, kProtected = 1u << 28;
  static uint32_t pack(const CellColor& c);

  char32_t ch() const { return ch_flags & kCharMask; }
  bool has(uint32_t flag) const { return (ch_flags & flag) != 0; }
};

// What cells written now look like.
struct Pen {
  uint32_t fg = 0;
  uint32_t bg = 0;
  uint32_t flags = 0;
};

// One row: its cells, and the combining marks of the few cells that carry them.
struct Row {
  std::vector<PackedCell> cells;
  std::vector<std::pair<uint16_t, std::u32string>> marks;
  // The text ran past the last column into the next row: the two are one line.
  bool wrapped = false;

  // The cell at `col` as the screen model hands it out; blank past the row's end.
  Cell cell(uint16_t col) const;
  // Every cell blank with the pen's background.
  void blank(int cols, const Pen& pen);
};

// A rectangle of cells: rows [top, bottom), columns [left, right).
struct CellRect {
  int top, bottom, left, right;
};

// Rows of cells; see the top of this file.
// Rows cut again at another width: each line (its rows marked `wrapped` and the row
// after them) is joined, its blank end dropped, and cut at `cols`, a wide character kept
// whole. `cursor` (a row of `rows` and a column) and `top` (a row of `rows`) are moved
// with the cells they stand on.
struct Rewrapped {
  std::vector<Row> rows;
  size_t cursor_row = 0;
  int cursor_col = 0;
  size_t top = 0;
};
Rewrapped rewrap(std::vector<Row> rows, int cols, size_t cursor_row, int cursor_col, size_t top);

class Grid {
 public:
  // Receives a row that scrolls off the top; it may swap in other storage.
  using Leaving = std::function<void(Row&)>;

  Grid(int rows, int cols);

  int rows() const { return int(rows_.size()); }
  int cols() const { return cols_; }
  const Row& row(int r) const { return rows_[slot(r)]; }

  void put(int row, int col, const uint32_t* chars, int width, bool protected_cell, const Pen& pen);
  void erase(CellRect rect, bool selective, const Pen& pen);
  void move(CellRect dest, CellRect src);
  // Moves rows [top, bottom) up by `n` lines (down when negative); rows scrolled off
  // go to `leaving` when given, and the rows that come in are blank.
  void scroll_rows(int top, int bottom, int n, const Pen& pen, const Leaving& leaving);
  // New size; when rows are cut, the first `drop_top` leave through `leaving` and the
  // rest are cut from the bottom.
  void resize(int rows, int cols, int drop_top, const Leaving& leaving);
  // The rows top first, leaving the grid without any; `set_rows` puts rows of `cols`
  // cells back.
  std::vector<Row> take_rows();
  void set_rows(std::vector<Row> rows, int cols);
  Row& row_at(int r) { return at(r); }
  void clear(const Pen& pen);

 private:
  // Where row `r` of the screen is kept.
  size_t slot(int r) const {
    const size_t s = first_ + size_t(r);
    return s < rows_.size() ? s : s - rows_.size();
  }
  Row& at(int r) { return rows_[slot(r)]; }
  // Puts the ring back in screen order, first row first.
  void unturn();

  std::vector<Row> rows_;
  size_t first_ = 0;  // the slot of the screen's top row
  int cols_;
};

}  // namespace terminal
