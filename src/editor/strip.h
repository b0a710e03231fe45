// The strip at the right edge of the text area: what a press or the pointer is on, and
// the hit-test geometry that every frame records for the strip's pointer handling.
#pragma once

#include <cstdint>
#include <optional>

#include "gui/executor.h"
#include "gui/geometry.h"

namespace editor {

// The part of the strip a press or the pointer is over.
enum class StripTarget : std::uint8_t { Scrollbar, Minimap };

// The strip's geometry in the window pixels of the last frame.
struct ScrollStripLayout {
  // The scrollbar column's x and width with the thumb's y and height; none without scrolling.
  std::optional<gui::Bounds> thumb_rect;
  // The minimap and its viewport box; none while the minimap is hidden.
  std::optional<gui::Bounds> minimap_rect;
  std::optional<gui::Bounds> viewport_box;
  gui::Bounds strip_rect;
  gui::Bounds column_rect;
  float thumb_travel = 0;
  float box_travel = 0;
  float minimap_scroll = 0;
  float minimap_pitch = 0;
  float line_height = 0;
  float max_scroll_y = 0;
};

// A smooth vertical scroll: from `from` at `start` to `to` over 180 ms.
struct ScrollAnimation {
  gui::Instant start;
  float from = 0;
  float to = 0;
};

}  // namespace editor
