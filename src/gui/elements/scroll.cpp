/*
 * Offsets grow towards the end of the content and stay between zero and the content's excess over
 * the viewport.
 */
#include "gui/elements/scroll.h"

#include <algorithm>
#include <cmath>

namespace gui {

bool scroll_by(ScrollHandle::State& s, Point delta, bool scroll_x, bool scroll_y) {
  if (scroll_x && !scroll_y && std::abs(delta.x) < std::abs(delta.y)) delta = {delta.y, 0};
  Point max{std::max(0.f, s.content.width - s.viewport.size.width),
            std::max(0.f, s.content.height - s.viewport.size.height)};
  // A positive delta moves back towards the start; an axis that does not scroll keeps its offset.
  Point next{scroll_x ? std::clamp(s.offset.x - delta.x, 0.f, max.x) : s.offset.x,
             scroll_y ? std::clamp(s.offset.y - delta.y, 0.f, max.y) : s.offset.y};
  if (next == s.offset) return false;
  s.offset = next;
  return true;
}

float offset_showing(float offset, float start, float length, float view) {
  if (start < offset || length > view) return start;
  // Offset 0, view 100, span 90 to 110: gives 10.
  if (start + length > offset + view) return start + length - view;
  return offset;
}

}  // namespace gui
