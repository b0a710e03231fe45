// The geometry of shaped text: where each byte of a line stands, and which byte stands
// nearest a place, in a line set by the shaper, on cells, or wrapped into rows.
#include <QTextLine>
#include <algorithm>
#include <cstddef>
#include <optional>

#include "gui/qt/text_layout.h"
#include "gui/text.h"

namespace gui {

// Turns byte offsets into x positions and back. Shaped lines use boundary_x, an x per byte plus
// one for the end, or ask the Qt layout when there is one; wrapped lines ask the layout row by
// row. The layout answers in UTF-16 positions, which byte_of_utf16 turns into bytes. A part of a
// longer line takes and returns offsets of that longer line, so start and start_x come off before
// a lookup and go back on after.
float ShapedLine::offset_for_index(size_t index) const {
  if (part) {
    if (index <= start) return 0;
    size_t local = std::min(index - start, boundary_x.size() - 1);
    // Bytes of the form 10xxxxxx continue a character: with é in bytes 0 and 1, local 1 moves on
    // to 2.
    while (local > 0 && local < text.size() &&
           (static_cast<unsigned char>(text[local]) & 0xC0) == 0x80) {
      ++local;
    }
    return boundary_x[local];
  }
  if (index >= boundary_x.size()) return width;
  // Inside a character: the next boundary.
  while (index + 1 < boundary_x.size() && index > 0 && index < text.size() &&
         (static_cast<unsigned char>(text[index]) & 0xC0) == 0x80) {
    ++index;
  }
  return boundary_x[index];
}

float ShapedLine::x_for_index(size_t index) const {
  return static_cast<float>(start_x + offset_for_index(index));
}

std::optional<size_t> ShapedLine::index_for_x(float x) const {
  if (x >= width || !platform) return std::nullopt;
  if (x < start_x) return part ? start : 0;
  const auto local = static_cast<float>(x - start_x);
  if (part && local >= boundary_x.back()) return start + text.size();
  if (!platform->layout) {
    // Finds the last boundary at or left of x: with boundaries 0, 8 and 16, local 8 and local 10
    // both give 1.
    auto after = std::upper_bound(boundary_x.begin(), boundary_x.end(), local);
    return start + static_cast<size_t>(std::max<std::ptrdiff_t>(0, after - boundary_x.begin() - 1));
  }
  QTextLine line = platform->layout->lineAt(0);
  int u = line.xToCursor(local, QTextLine::CursorOnCharacter);
  u = std::clamp(u, 0, static_cast<int>(platform->byte_of_utf16.size()) - 1);
  return start + platform->byte_of_utf16[u];
}

size_t ShapedLine::closest_index_for_x(float x) const {
  return closest_index_for_offset(static_cast<float>(x - start_x));
}

size_t ShapedLine::closest_index_for_offset(float offset) const {
  if (!platform || text.empty()) return start;
  const float local = std::max(0.f, offset);
  if (!platform->layout) {
    auto after = std::lower_bound(boundary_x.begin(), boundary_x.end(), local);
    size_t i = static_cast<size_t>(after - boundary_x.begin());
    if (i >= boundary_x.size()) return start + text.size();
    // The nearer edge wins and a tie goes right: between 0 and 8, local 3 gives 0 and local 4
    // gives 1.
    if (i > 0 && local - boundary_x[i - 1] < boundary_x[i] - local) --i;
    return start + i;
  }
  QTextLine line = platform->layout->lineAt(0);
  int u = line.xToCursor(local, QTextLine::CursorBetweenCharacters);
  u = std::clamp(u, 0, static_cast<int>(platform->byte_of_utf16.size()) - 1);
  return start + platform->byte_of_utf16[u];
}

std::optional<Point> WrappedLine::position_for_index(size_t index, float line_height) const {
  if (!platform || index > text.size()) return std::nullopt;
  for (size_t r = 0; r < rows.size(); ++r) {
    bool last = r + 1 == rows.size();
    // With rows 0 to 5 and 5 to 9, index 5 falls in the second, and 9 is found because the last
    // row owns its end. The start test lets an empty row match.
    if (index < rows[r].end || (last && index <= rows[r].end) || index == rows[r].start) {
      QTextLine line = platform->layout->lineAt(static_cast<int>(r));
      float x = static_cast<float>(line.cursorToX(platform->utf16_of_byte[index]));
      return Point{x, line_height * static_cast<float>(r)};
    }
  }
  return std::nullopt;
}

size_t WrappedLine::closest_index_for_position(Point p, float line_height) const {
  if (!platform || text.empty()) return 0;
  // At line height 20, y 45 is row 2; places above or below the text take the first or last row.
  // The clamp needs at least one row, and line_height must not be zero.
  int r = std::clamp(static_cast<int>(p.y / line_height), 0, static_cast<int>(rows.size()) - 1);
  QTextLine line = platform->layout->lineAt(r);
  int u = line.xToCursor(std::max(0.f, p.x), QTextLine::CursorBetweenCharacters);
  u = std::clamp(u, 0, static_cast<int>(platform->byte_of_utf16.size()) - 1);
  return platform->byte_of_utf16[u];
}

}  // namespace gui
