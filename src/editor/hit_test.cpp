// The hit test of the text area: a window point to the position under it, with the
// rows of a multi-line ghost suggestion and an inline ghost text stepped over.
#include <cmath>

#include "editor/editor.h"
#include "unicode.h"

namespace editor {

// Works down from the point: y, scrolled and less any ghost rows above it, picks the line, then x,
// rounded to the nearest column, is matched by walking the line's characters. Without a layout the
// cursor comes back unchanged. Points above the text give its start, and points below give its
// end.
BufferPos Editor::position_for_point(gui::Point point) const {
  if (!layout || layout->line_height <= 0) return cursor;
  const TextAreaLayout& l = *layout;
  double d = point.y - l.bounds.top() + scroll_y;
  if (d < 0) return {0, 0};
  if (l.ghost) {
    const double rows_top = static_cast<double>(l.ghost->line + 1) * l.line_height;
    if (d >= rows_top + l.ghost->block_height) {
      d -= l.ghost->block_height;
    } else if (d >= rows_top) {
      return line_end(l.ghost->line);
    }
  }
  if (d >= static_cast<double>(l.line_height) * static_cast<double>(buffer.line_count()))
    return text_end();
  const std::size_t line =
      std::min(static_cast<std::size_t>(d / l.line_height), buffer.line_count() - 1);
  const double x = std::max(0.0, static_cast<double>(point.x) - l.text_origin_x + scroll_x);
  std::size_t k = l.char_width > 0 ? static_cast<std::size_t>(std::lround(x / l.char_width)) : 0;
  const std::string_view text = line_text(line);
  if (l.ghost && l.ghost->line == line) {
    const std::size_t t = display_column(text, l.ghost->column).value;
    if (t < k) {
      // With the ghost at column 4 and 3 columns long, column 10 becomes 7, while column 5, inside
      // the ghost, falls back to 4.
      const std::size_t n = l.ghost->inline_len;
      k = n > 0 && k >= t + n ? k - n : t;
    }
  }
  std::size_t shown = 0;
  for (std::size_t i = 0; i < text.size();) {
    const unicode::Decoded c = unicode::decode_at(text, i);
    const std::size_t width = c.code_point == U'\t' ? 4 : 1;
    if (shown + width > k) {
      // A tab covers four columns: the first three land before it and the fourth after it.
      if (c.code_point == U'\t' && k > shown + 2) return {line, i + c.length};
      return {line, i};
    }
    shown += width;
    i += c.length;
  }
  return {line, text.size()};
}

}  // namespace editor
