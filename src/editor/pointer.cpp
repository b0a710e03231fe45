// Pointer input on the text area: the hit test from a window point to a text position,
// the press handling (click counts, shift and ctrl), the drag selection, and the two
// range queries of the platform's text input that need the laid-out lines.
#include <algorithm>
#include <cmath>

#include "editor/columns.h"
#include "editor/editor.h"
#include "editor/inline_edit.h"
#include "editor/navigate.h"
#include "editor/pointer.h"
#include "editor/text_area.h"
#include "text/unicode.h"

namespace editor {

namespace {

// The byte column of a display index: the first character whose end passes `k` decides;
// a tab lands after itself only when `k` is more than 2 past its start.
std::size_t column_for_display_index(std::string_view text, std::size_t k) {
  std::size_t index = 0;
  for (std::size_t i = 0; i < text.size();) {
    auto d = text::decode_at(text, i);
    bool tab = d.code_point == U'\t';
    std::size_t width = tab ? 4 : d.length;
    if (index + width > k) return tab && k > index + 2 ? i + d.length : i;
    index += width;
    i += d.length;
  }
  return text.size();
}

// The display index of a byte column: bytes before it, a tab counting 4.
std::size_t display_index_of(std::string_view text, std::size_t column) {
  column = std::min(column, text.size());
  return column +
         3 * static_cast<std::size_t>(std::count(text.begin(), text.begin() + column, '\t'));
}

}  // namespace

BufferPos position_for_point(const Editor& e, gui::Point point) {
  if (!e.layout) return e.cursor;
  const TextAreaLayout& l = *e.layout;
  float lh = l.line_height;
  float d = point.y - l.bounds.top() + e.scroll_y;
  if (d < 0) return {0, 0};
  if (l.ghost) {
    float g = static_cast<float>(l.ghost->line + 1) * lh;
    float h = l.ghost->block_height;
    if (d >= g + h) {
      d -= h;
    } else if (d >= g) {
      return line_end(e, l.ghost->line);
    }
  }
  std::size_t count = e.buffer.line_count();
  if (d >= lh * static_cast<float>(count)) return text_end(e);
  std::size_t line = std::min(static_cast<std::size_t>(d / lh), count - 1);
  float x = std::max(0.f, point.x - l.text_origin_x + e.scroll_x);
  std::size_t k;
  std::string_view text = line_text(e, line);
  if (line >= l.first_line && line - l.first_line < l.lines.size()) {
    const gui::ShapedLine& shaped = *l.lines[line - l.first_line];
    k = shaped.closest_index_for_offset(point.x - line_left(shaped, l.text_origin_x, e.scroll_x));
    // A long line was shaped in part: count from the part's start, not the line's.
    if (shaped.part && !l.ghost && line - l.first_line < l.parts.size()) {
      const LinePart& part = l.parts[line - l.first_line];
      if (part.end <= text.size() && k >= part.index)
        return {line,
                part.begin + column_for_display_index(
                                 text.substr(part.begin, part.end - part.begin), k - part.index)};
    }
  } else {
    k = static_cast<std::size_t>(std::lround(x / l.char_width));
  }
  if (l.ghost && l.ghost->line == line) {
    std::size_t t = display_index_of(text, l.ghost->column);
    std::size_t n = l.ghost->inline_len;
    if (t < k) k = n > 0 && k >= t + n ? k - n : t;
  }
  return {line, column_for_display_index(text, k)};
}

void mouse_down(Editor& e, const gui::MouseDownEvent& event, gui::Window&,
                gui::Context<Editor>& cx) {
  BufferPos pos = inline_edit_press(e, position_for_point(e, event.position), cx);
  const auto& mods = event.modifiers;
  if (mods.control && !mods.shift && event.click_count == 1) {
    move_cursor(e, pos, false, cx);
    go_to_definition(e, pos, cx);
    return;
  }
  e.dragging = true;
  if (event.click_count == 2) {
    TextRange word = e.buffer.word_range_at(pos);
    e.anchor = word.start;
    move_cursor(e, word.end, true, cx);
  } else if (event.click_count >= 3) {
    e.anchor = {pos.line, 0};
    bool last = pos.line + 1 >= e.buffer.line_count();
    move_cursor(e, last ? line_end(e, pos.line) : BufferPos{pos.line + 1, 0}, true, cx);
  } else {
    move_cursor(e, pos, mods.shift, cx);
  }
}

void drag_selection_to(Editor& e, gui::Point point, gui::Context<Editor>& cx) {
  if (!e.dragging) return;
  BufferPos pos = position_for_point(e, point);
  if (pos != e.cursor) move_cursor(e, pos, true, cx);
}

std::optional<gui::Bounds> input_bounds_for_range(const Editor& e, gui::Utf16Range range) {
  if (!e.layout) return std::nullopt;
  const TextAreaLayout& l = *e.layout;
  if (e.cursor.line < l.first_line || e.cursor.line - l.first_line >= l.lines.size())
    return std::nullopt;
  const gui::ShapedLine& shaped = *l.lines[e.cursor.line - l.first_line];
  std::string_view text = line_text(e, e.cursor.line);
  auto x_of = [&](std::size_t offset) {
    return shaped.offset_for_index(display_index_of(text, byte_column(text, Utf16Offset{offset})));
  };
  float a = x_of(range.start);
  float b = x_of(range.end);
  return gui::Bounds{
      {line_left(shaped, l.text_origin_x, e.scroll_x) + a,
       static_cast<float>(e.cursor.line) * l.line_height + l.bounds.top() - e.scroll_y},
      {b - a, l.line_height}};
}

std::optional<std::size_t> input_index_for_point(const Editor& e, gui::Point point) {
  BufferPos pos = position_for_point(e, point);
  if (pos.line != e.cursor.line) return std::nullopt;
  return utf16_offset(line_text(e, pos.line), pos.column).units;
}

}  // namespace editor
