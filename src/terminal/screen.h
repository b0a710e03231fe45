// The screen model of a terminal: libvterm's state layer reads the output and tells us
// what to do to the cells; we keep the primary and alternate grids and the scrollback
// (rows that scroll off the top of the primary grid move there whole), and our escape
// filter answers queries and tracks what libvterm does not.
// Rows and columns of the visible screen count from the top line shown, which is a
// scrollback line while the view is scrolled back.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vterm.h>

#include "terminal/escapes.h"
#include "terminal/grid.h"

namespace terminal {

// A cell colour as the program chose it.
struct CellColor {
  enum class Kind : uint8_t { Default, Indexed, Rgb };
  Kind kind = Kind::Default;
  uint8_t index = 0;
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const CellColor&) const = default;

  static CellColor indexed(uint8_t i) { return {Kind::Indexed, i, 0, 0, 0}; }
  static CellColor rgb(uint8_t r, uint8_t g, uint8_t b) { return {Kind::Rgb, 0, r, g, b}; }
};

// One character cell: its characters (a base and combining marks), colours and looks.
struct Cell {
  static constexpr size_t kMaxChars = 6;
  std::array<char32_t, kMaxChars> chars{};
  uint8_t char_count = 0;
  CellColor fg, bg;
  bool bold = false, dim = false, italic = false, underline = false, inverse = false;
  bool wide = false;               // the first of the two columns of a wide character
  bool wide_continuation = false;  // the second column of a wide character

  bool empty() const { return char_count == 0; }
  // The characters as UTF-8; nothing for an empty cell.
  std::string text() const;
  void append_text(std::string& out) const;
};

// The screen of one terminal; see the top of this file.
class Screen {
 public:
  Screen(uint16_t rows, uint16_t cols, size_t scrollback_limit);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // Processes a chunk of program output.
  void feed(std::string_view bytes);
  // Processes sequences of the terminal's own, apart from the program's output, so a
  // sequence the program left unfinished at the end of its last chunk stays whole.
  void feed_local(std::string_view bytes);
  // Replies to queries, queued for the shell since the last call.
  std::string take_replies() { return filter_.take_replies(); }
  const std::string& title() const { return filter_.title(); }

  uint16_t rows() const;
  uint16_t cols() const;
  void resize(uint16_t rows, uint16_t cols);
  // The cursor of the grid in use.
  GridPos cursor() const;

  bool alternate_screen() const { return alternate_; }
  bool hide_cursor() const { return !cursor_visible_; }
  const InputModes& modes() const { return filter_.modes(); }
  bool application_cursor() const { return modes().application_cursor; }
  bool application_keypad() const { return modes().application_keypad; }
  bool bracketed_paste() const { return modes().bracketed_paste; }
  MouseMode mouse_mode() const { return modes().mouse_mode; }
  MouseEncoding mouse_encoding() const { return modes().mouse_encoding; }

  // How many lines the view is scrolled back (0 follows the output).
  size_t scrollback_offset() const;
  // Sets the offset, limited to the lines held; the alternate screen has none.
  void set_scrollback_offset(size_t offset);
  size_t scrollback_lines() const { return count_; }
  // Bytes held by the scrollback's cells.
  size_t scrollback_memory() const;

  // A row of the visible screen as stored; none outside the grid.
  const Row* visible_row(uint16_t row) const;
  // A cell of the visible screen; blank outside the grid.
  Cell cell(uint16_t row, uint16_t col) const;
  // A visible row's text, without trailing blanks.
  std::string row_text(uint16_t row) const;
  // The text from `start` up to (not including) `end`, rows joined by "\n".
  std::string contents_between(GridPos start, GridPos end) const;
  // Every row of the grid in use, without trailing blank rows.
  std::string contents() const;

 private:
  class Host;
  struct Callbacks;

  Grid& grid() { return alternate_ ? alternate_grid_ : primary_; }
  const Grid& grid() const { return alternate_ ? alternate_grid_ : primary_; }
  // Takes a row off the top of the primary grid into the scrollback, leaving `row`
  // with storage to reuse.
  void push_row(Row& row);
  const Row& scrollback_row(size_t index_from_oldest) const;
  // A glyph put on the primary grid: one at the start of the row after a glyph that
  // filled the last column marks that row wrapped.
  void note_glyph(int row, int col, int width);
  // Rows [top, bottom) moved up by `up`: the row of a wrap about to happen moves with them.
  void follow_wrap_row(int top, int bottom, int up);
  // The primary grid and the scrollback cut again at `cols`, the screen `rows` high; the
  // cursor's new place.
  GridPos rewrap_primary(int rows, int cols);
  static bool row_is_blank(const Row& row);
  std::string cells_text(uint16_t row, uint16_t from, uint16_t to) const;

  struct VTermDeleter {
    void operator()(VTerm* vt) const { vterm_free(vt); }
  };
  std::unique_ptr<VTerm, VTermDeleter> vt_;
  VTermState* state_ = nullptr;
  EscapeFilter filter_;
  Grid primary_;
  Grid alternate_grid_;
  Pen pen_;
  bool alternate_ = false;
  bool cursor_visible_ = true;
  int last_char_width_ = 0;  // of the last glyph the screen model put
  // The primary row whose last column the last glyph filled, while the next glyph may
  // still wrap onto the row below (-1: the row went to the scrollback).
  std::optional<int> wrap_row_;

  // Scrollback: a ring of rows, oldest at `head_`.
  std::vector<Row> ring_;
  size_t limit_;
  size_t head_ = 0;
  size_t count_ = 0;
  size_t offset_ = 0;
};

}  // namespace terminal
