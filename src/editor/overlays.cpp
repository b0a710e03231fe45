/*
 * Turns a place in the text into a window point and hangs popups and cards from it. A byte column
 * becomes a point through the last layout and the scroll offsets, a placement function picks the
 * corner and side, and a wrapper anchors the content there, either deferred with a priority or in
 * child order. The placement functions are pure arithmetic; only the point lookup reads the
 * editor.
 */
#include "editor/overlays.h"

#include "editor/editor.h"
#include "editor/text_area.h"

namespace editor {

std::optional<gui::Point> line_point(const Editor& e, std::size_t line, std::size_t column) {
  if (!e.layout) return std::nullopt;
  const TextAreaLayout& l = *e.layout;
  // The first test also keeps the unsigned subtraction from wrapping for lines above the laid-out
  // ones.
  if (line < l.first_line || line - l.first_line >= l.lines.size()) return std::nullopt;
  const gui::ShapedLine& shaped = *l.lines[line - l.first_line];
  float x = column_offset(shaped, line_text(e, line), column);
  return gui::Point{line_left(shaped, l.text_origin_x, e.scroll_x) + x,
                    static_cast<float>(line) * l.line_height + l.bounds.top() - e.scroll_y};
}

OverlayPlacement completion_placement(gui::Point word, float lh, float s, std::size_t rows,
                                      float viewport_height) {
  // With lh 20, s 1 and 5 rows this is 28 + 120 + 120 = 268, so a word at y 400 in a 700 high
  // window gets the popup below, since 668 < 700.
  float needed = (lh + 8) * s + (22 * static_cast<float>(rows) + 10) * s + 120 * s;
  bool below = word.y + needed < viewport_height;
  float x = word.x - 32 * s;
  if (below) return {{x, word.y + lh + 2 * s}, gui::Corner::TopLeft, true};
  return {{x, word.y - 2 * s}, gui::Corner::BottomLeft, false};
}

OverlayPlacement hover_placement(gui::Point anchor, float lh) {
  if (anchor.y > 160) return {{anchor.x, anchor.y - 6}, gui::Corner::BottomLeft, false};
  return {{anchor.x, anchor.y + lh + 6}, gui::Corner::TopLeft, true};
}

OverlayPlacement rename_placement(gui::Point name, float lh, float s) {
  return {{name.x - 9 * s, name.y + lh + 4 * s}, gui::Corner::TopLeft, true};
}

ui::uikit::Rgba rgba_of(std::uint32_t hex) {
  return {static_cast<float>((hex >> 16) & 0xFF) / 255.f,
          static_cast<float>((hex >> 8) & 0xFF) / 255.f, static_cast<float>(hex & 0xFF) / 255.f, 1};
}

namespace {

gui::Anchored anchored_at(gui::AnyElement content, const OverlayPlacement& placement) {
  return gui::anchored()
      .position(placement.at)
      .anchor(placement.corner)
      .child(gui::div().occlude().child(std::move(content)));
}

}  // namespace

gui::AnyElement place_overlay(gui::AnyElement content, const OverlayPlacement& placement,
                              int priority) {
  return gui::deferred(anchored_at(std::move(content), placement)).priority(priority);
}

gui::AnyElement place_in_order(gui::AnyElement content, const OverlayPlacement& placement) {
  return gui::div().absolute().unclipped().child(anchored_at(std::move(content), placement));
}

}  // namespace editor
