// The layers of one text-area frame, built inside the layout from the visible lines:
// the per-line text, gutter and diagnostic marks, then the guides, highlights,
// selection, bracket boxes, current line, caret and composition underline.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "editor/editor.h"
#include "editor/ghost.h"
#include "editor/line_part.h"
#include "editor/text_area.h"

namespace editor {

// What the layer builders of one frame share.
struct LayoutPass {
  Editor& editor;
  const TextMetrics& m;
  gui::Bounds bounds;
  bool focused = false;
  gui::TextSystem& text_system;
  gui::Instant now;
  float gutter = 0;
  float text_origin_x = 0;
  float strip_width = 0;
  std::size_t first = 0;
  std::size_t end = 0;  // exclusive
  std::optional<GhostPlacement> ghost = {};
  // The shaped visible lines, from `first` on, and the part of each that was shaped.
  std::vector<std::shared_ptr<const gui::ShapedLine>> shaped = {};
  std::vector<LinePart> parts = {};
  // The x range of the text in view, in line coordinates.
  float view_left = 0;
  float view_right = 0;
  // The suggestion drawn in this frame, when one is.
  std::optional<GhostDisplay> ghost_display = {};
  // The window x where the " Tab " badge ends when it sits on the suggestion's own line:
  // that line's diagnostic message starts after it.
  std::optional<float> badge_end = {};

  // The window x of column 0.
  float x0() const { return text_origin_x - editor.scroll_x; }
  // The window y of line `i`, below the ghost block when one sits above it.
  float line_y(std::size_t i) const;
  bool visible(std::size_t line) const { return line >= first && line < end; }
  const gui::ShapedLine* shaped_line(std::size_t line) const {
    return visible(line) ? shaped[line - first].get() : nullptr;
  }
  // The shaped bytes of a visible line: all of it unless it is long.
  const LinePart& part(std::size_t line) const { return parts[line - first]; }
  // The index in a line's shaped text of a byte column: tabs widened, an inline ghost
  // before it added.
  std::size_t display_index(std::size_t line, std::string_view text, std::size_t column) const;
  // The x within the shaped line of a byte column.
  float column_x(std::size_t line, std::size_t column) const;
  // The window x of a byte column of a visible line.
  float window_x(std::size_t line, std::size_t column) const;
  // The box over columns [start, end) of a visible line, inset by `s` top and bottom.
  gui::Bounds range_rect(std::size_t line, std::size_t start, std::size_t end) const;
};

// The shaped text of visible line `i`: the whole line, or for a long line the part in
// view; records the part in `parts`.
std::shared_ptr<const gui::ShapedLine> shape_line_text(LayoutPass& pass, std::size_t i,
                                                       std::string_view text);
// Text, background, line number and diagnostic mark of every visible line.
void build_line_layers(LayoutPass& pass, TextAreaFrame& frame);
// Selection, guides, highlights, bracket boxes, current line, caret and composition.
void build_cursor_layers(LayoutPass& pass, TextAreaFrame& frame,
                         const std::optional<pairs::BracketPair>& brackets);

// A plain rectangle.
gui::Quad fill_rect(gui::Bounds b, gui::Hsla color, float radius = 0);
// A rectangle with a 1 px border on every side.
gui::Quad framed_rect(gui::Bounds b, gui::Hsla background, gui::Hsla border, float radius);

}  // namespace editor
