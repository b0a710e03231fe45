// The terminal view: the grid of one terminal drawn from its screen model's cells. Each
// row becomes background rectangles and text runs of one style (no text for blank
// stretches); a row whose cells, selection and metrics did not change since the last
// frame keeps its runs, so a frame re-lays out only the rows that changed. The view
// also answers the input method (compositions show underlined at the cursor).
#pragma once

#include <cstdint>
#include <utility>

#include "gui/element.h"
#include "terminal/terminal.h"
#include "ui/theme.h"

namespace terminal {

inline constexpr uint32_t kBackground = ui::theme::editor_bg;
inline constexpr uint32_t kForeground = ui::theme::terminal_text;
inline constexpr uint32_t kSelectionBackground = ui::theme::selection_ground;
inline constexpr uint16_t kMaxRows = 500;
inline constexpr uint16_t kMaxCols = 1000;

// The sizes to draw with in a window: its zoom, the terminal font setting, the code font.
GridMetrics grid_metrics(float rem_size, gui::TextSystem& text_system);
GridMetrics grid_metrics(gui::Window& window);
// The area of the grid inside the surface: inset by 10 px (scaled) on every side.
gui::Bounds grid_area(gui::Bounds surface, float scale);
// Rows and columns that fit an area, within the grid's limits.
std::pair<uint16_t, uint16_t> grid_size_for(gui::Size area, const GridMetrics& m);
// (foreground, background) of a cell as 0xRRGGBB.
std::pair<uint32_t, uint32_t> cell_colors(const Cell& cell, bool selected);
// An indexed colour (0 to 255) as 0xRRGGBB.
uint32_t indexed_color(uint8_t index);

// The grid drawn by one frame of a terminal view; it fills its parent.
class GridElement : public gui::Element {
 public:
  explicit GridElement(gui::WeakEntity<Terminal> terminal) : terminal_(std::move(terminal)) {}
  gui::LayoutId request_layout(gui::PaintContext& cx, gui::App& app) override;
  void prepaint(gui::Bounds bounds, gui::PaintContext& cx, gui::App& app) override;
  void paint(gui::Bounds bounds, gui::PaintContext& cx, gui::App& app) override;

 private:
  gui::WeakEntity<Terminal> terminal_;
  GridFrame frame_;
};

}  // namespace terminal
