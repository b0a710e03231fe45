// The grid's mouse: a report to the program when it asked for mouse tracking (shift
// overrides that), else a selection on the visible screen or a move through the
// scrollback. Copy, copy-or-interrupt and select-all live here too.
#include <algorithm>
#include <cmath>

#include "terminal/terminal.h"
#include "text/unicode.h"

namespace terminal {
namespace {

// Codes of xterm's mouse protocol. Motion adds 32 to the button's code, so motion with no button
// is 32 + 3 = 35.
constexpr int kWheelUp = 64;
constexpr int kWheelDown = 65;
constexpr int kMotion = 32;
constexpr int kNoButtonMotion = 35;
constexpr int kMaxWheelSteps = 100;

int button_code(std::optional<gui::MouseButton> b) {
  if (!b) return 3;
  switch (*b) {
    case gui::MouseButton::Left:
      return 0;
    case gui::MouseButton::Middle:
      return 1;
    case gui::MouseButton::Right:
      return 2;
    default:
      return 3;
  }
}

// These bits overlap neither the button codes nor the motion and wheel bits, so they can simply be
// added to them.
int modifier_bits(const gui::Modifiers& m) {
  return (m.shift ? 4 : 0) + (m.alt ? 8 : 0) + (m.control ? 16 : 0);
}

// The clamp comes before the cast because converting a double outside the range of uint16_t is
// undefined; a point left of or above the grid becomes 0.
uint16_t clamp_u16(double v) {
  return uint16_t(std::clamp(std::floor(v), 0.0, 65535.0));
}

// A cell that holds a letter, a digit or "_".
bool word_cell(const Cell& c) {
  for (size_t k = 0; k < c.char_count; ++k)
    if (c.chars[k] == U'_' || text::is_alphabetic(c.chars[k]) || text::is_numeric(c.chars[k]))
      return true;
  return false;
}

// A selection dragged backwards has its head before its anchor; the text must still be read from
// the earlier position to the later.
std::pair<GridPos, GridPos> ordered(const TerminalSelection& s) {
  return s.anchor <= s.head ? std::pair{s.anchor, s.head} : std::pair{s.head, s.anchor};
}

}  // namespace

// Points outside the grid land on its nearest edge cell. With a line height of 20, a point 45
// below the origin is in row floor(2.25) = 2.
GridPos Terminal::cell_at(gui::Point p) const {
  if (!layout) return {};
  uint16_t col = clamp_u16((p.x - layout->origin.x) / layout->cell_width);
  uint16_t row = clamp_u16((p.y - layout->origin.y) / layout->line_height);
  col = std::min<uint16_t>(col, screen_->cols() - 1);
  row = std::min<uint16_t>(row, screen_->rows() - 1);
  return {row, col};
}

bool Terminal::mouse_down(const MouseInput& e) {
  GridPos cell = cell_at(e.position);
  if (!e.modifiers.shift && screen_->mouse_mode() != MouseMode::Off) {
    send_mouse_report(cell, button_code(e.button), false, e.modifiers);
  } else if (e.button == gui::MouseButton::Left) {
    selecting = true;
    // A plain click leaves anchor and head equal, an empty selection that copy_or_interrupt treats
    // as none.
    selection = TerminalSelection{cell, cell};
    if (e.click_count == 2) {
      // The left edge is inclusive and the right edge exclusive: a double click inside a word on
      // columns 3 to 7 selects from 3 to 8.
      uint16_t left = cell.col;
      while (left > 0 && word_cell(screen_->cell(cell.row, left - 1))) --left;
      uint16_t right = cell.col + 1;
      while (right < screen_->cols() && word_cell(screen_->cell(cell.row, right))) ++right;
      selection = TerminalSelection{{cell.row, left}, {cell.row, right}};
    } else if (e.click_count >= 3) {
      selection = TerminalSelection{{cell.row, 0}, {cell.row, screen_->cols()}};
    }
  }
  last_mouse_cell = cell;
  return true;
}

bool Terminal::mouse_move(const MouseInput& e) {
  GridPos cell = cell_at(e.position);
  // Movement inside one cell ends here, so a program gets at most one motion report per cell
  // entered.
  if (last_mouse_cell == cell) return false;
  last_mouse_cell = cell;
  if (selecting && e.button == gui::MouseButton::Left) {
    // The wheel or a copy can clear the selection while the button is still held.
    if (!selection) return false;
    // The later end of a selection is exclusive, so a forward drag goes one column further to take
    // in the cell under the pointer. With the anchor at column 5, moving to 8 on that row sets the
    // head to 9 and covers 5 to 8; moving to 2 covers 2 to 4.
    selection->head = cell >= selection->anchor ? GridPos{cell.row, uint16_t(cell.col + 1)} : cell;
    return true;
  }
  if (e.modifiers.shift) return false;
  MouseMode mode = screen_->mouse_mode();
  if (mode == MouseMode::AnyMotion) {
    send_mouse_report(cell, e.button ? kMotion + button_code(e.button) : kNoButtonMotion, false,
                      e.modifiers);
  } else if (mode == MouseMode::ButtonMotion && e.button) {
    send_mouse_report(cell, kMotion + button_code(e.button), false, e.modifiers);
  }
  return false;
}

void Terminal::mouse_up(const MouseInput& e) {
  MouseMode mode = screen_->mouse_mode();
  // A release that ends a selection is not reported, since the program was not told of the press;
  // Press mode reports no releases at all.
  if (!selecting && !e.modifiers.shift && mode != MouseMode::Off && mode != MouseMode::Press)
    send_mouse_report(cell_at(e.position), button_code(e.button), true, e.modifiers);
  selecting = false;
}

bool Terminal::scroll_wheel(const MouseInput& e, float delta_pixels, float line_height) {
  // The fraction of a line left over is carried to the next event: with 20-pixel lines, two deltas
  // of 15 give 0.75, no step, then 1.5, one step with 0.5 kept.
  float m = delta_pixels / line_height + wheel_remainder;
  float whole = std::trunc(m);
  wheel_remainder = m - whole;
  const long n = long(whole);
  // The cap bounds the reports and arrow keys sent for one event; scrolling the scrollback below
  // uses the full n.
  const int steps = int(std::min<long>(std::labs(n), kMaxWheelSteps));
  if (!e.modifiers.shift && screen_->mouse_mode() != MouseMode::Off) {
    GridPos cell = cell_at(e.position);
    for (int i = 0; i < steps; ++i)
      send_mouse_report(cell, n > 0 ? kWheelUp : kWheelDown, false, e.modifiers);
    return false;
  }
  if (screen_->alternate_screen()) {
    // The alternate screen has no scrollback, so the wheel is sent as Up and Down arrow keys.
    std::string keys;
    for (int i = 0; i < steps; ++i) keys += n > 0 ? "\x1b[A" : "\x1b[B";
    if (!keys.empty()) write_input(std::move(keys));
    return false;
  }
  long offset = long(screen_->scrollback_offset()) + n;
  screen_->set_scrollback_offset(size_t(std::max(0l, offset)));
  // Selection positions count from the top visible line, so after scrolling they would name other
  // text.
  selection.reset();
  return true;
}

void Terminal::send_mouse_report(GridPos cell, int code, bool release,
                                 const gui::Modifiers& modifiers) {
  code += modifier_bits(modifiers);
  const uint32_t col = cell.col, row = cell.row;
  std::string out;
  switch (screen_->mouse_encoding()) {
    case MouseEncoding::Sgr:
      // SGR coordinates start at 1, and a release keeps its button code, told apart only by the
      // final "m".
      out = "\x1b[<" + std::to_string(code) + ";" + std::to_string(col + 1) + ";" +
            std::to_string(row + 1) + (release ? "m" : "M");
      break;
    case MouseEncoding::Utf8: {
      out = "\x1b[M";
      // A release is 32 + 3 here, so it names neither the button nor the modifiers.
      out += char(release ? 35 : code + 32);
      // Each value is the coordinate counted from 1 plus 32. One that falls in the surrogate range
      // has no UTF-8 form and is sent as a space.
      for (uint32_t v : {col + 33, row + 33})
        text::append_utf8(out, v >= 0xD800 && v <= 0xDFFF ? U' ' : char32_t(v));
      break;
    }
    case MouseEncoding::Default:
      // One byte per coordinate: beyond 222 the position cannot be written.
      if (row + 1 >= 224 || col + 1 >= 224) return;
      out = "\x1b[M";
      out += char(release ? 35 : code + 32);
      // The column is at most 222 here, so the sum is at most 255 and fits the byte.
      out += char(col + 33);
      out += char(row + 33);
      break;
  }
  write_input(std::move(out));
}

std::optional<std::string> Terminal::copy_selection() const {
  if (!selection) return std::nullopt;
  auto [start, end] = ordered(*selection);
  std::string text = screen_->contents_between(start, end);
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<std::string> Terminal::copy_or_interrupt() {
  // Clearing the selection after the copy makes the next call send the interrupt instead.
  if (selection && selection->anchor != selection->head) {
    auto text = copy_selection();
    selection.reset();
    return text;
  }
  prepare_for_input();
  note_typed("\x03");
  write_input("\x03");
  return std::nullopt;
}

void Terminal::select_all() {
  selection = TerminalSelection{{0, 0}, {uint16_t(screen_->rows() - 1), screen_->cols()}};
}

}  // namespace terminal
