/*
 * Turns history rows into paths and discs for the lane graph. row_graph copies what a cell needs
 * from its row, and paint_row_graph places that in the box it is given. For an expanded commit,
 * continuing_lanes picks the lanes leaving the row's bottom and paint_lane_strip extends them
 * downwards. Both painters take their lane positions from lane_units, which is what lets strip and
 * cell line up.
 */
#include "workspace/history_panel/graph.h"
#include "ui/theme.h"

#include <algorithm>
#include <map>

namespace workspace::history_panel {

namespace {

constexpr float kLineUnits = 1.5f;

gui::Hsla palette(uint32_t color_index) {
  return gui::rgb(lane_color(color_index));
}

gui::Quad disc(gui::Point centre, float radius, gui::Hsla color) {
  gui::Quad q;
  q.bounds = {{centre.x - radius, centre.y - radius}, {2 * radius, 2 * radius}};
  q.radii = gui::Corners<float>::all(radius);
  q.background = color;
  return q;
}

}  // namespace

uint32_t lane_color(uint32_t color_index) {
  // Indexes wrap round the six colours, so 7 gives the same colour as 1.
  return kLanePalette[color_index % std::size(kLanePalette)];
}

uint32_t cell_lanes(const std::vector<git::HistoryRow>& rows) {
  uint32_t widest = 0;
  for (const git::HistoryRow& row : rows) widest = std::max(widest, row.width);
  return std::min(widest, kMaxCellLanes);
}

RowGraph row_graph(const git::HistoryRow& row, bool transparent_theme) {
  // The values follow RowGraph's field order; a reordered field there must be reordered here.
  return {row.edges,
          row.lane,
          palette(row.color),
          gui::rgb(ui::theme::editor_bg).with_alpha(transparent_theme ? 0.35f : 1.f),
          row.commit.is_head,
          row.commit.parents.size() >= 2};
}

GraphPrims paint_row_graph(gui::Bounds bounds, const RowGraph& graph) {
  GraphPrims out;
  // In a box 52 high s is 2, so lane 1, centred at 26 units, lies 52 from the left edge.
  const float s = bounds.size.height / kRowPx;
  const float mid = bounds.top() + bounds.size.height / 2;
  const auto x = [&](uint32_t lane) { return bounds.left() + s * lane_units(lane); };
  for (const git::GraphEdge& edge : graph.edges) {
    // An upper edge runs from the top to the middle and a lower one from the middle to the bottom,
    // so the halves meet at the dot's height.
    const float y0 = edge.lower ? mid : bounds.top();
    const float y1 = edge.lower ? bounds.bottom() : mid;
    gui::Path path;
    path.move_to({x(edge.from_lane), y0});
    if (edge.from_lane == edge.to_lane) {
      path.line_to({x(edge.to_lane), y1});
    } else {
      // Both control points sit at half height, straight below the start and above the end. The
      // curve therefore leaves and arrives vertically and joins the next piece without a kink.
      const float yc = (y0 + y1) / 2;
      path.curve_to({x(edge.from_lane), yc}, {x(edge.to_lane), yc}, {x(edge.to_lane), y1});
    }
    out.paths.push_back({std::move(path), palette(edge.color), kLineUnits * s});
  }
  const gui::Point centre{x(graph.lane), mid};
  if (graph.is_head) {
    out.dots.push_back(disc(centre, 4.5f * s, graph.lane_color));
    // Pushed after the larger disc so that it paints over it and leaves a ring.
    out.dots.push_back(disc(centre, 2.5f * s, graph.head_inner));
  } else {
    out.dots.push_back(disc(centre, (graph.merge ? 3.f : 3.5f) * s, graph.lane_color));
  }
  return out;
}

std::vector<std::pair<uint32_t, uint32_t>> continuing_lanes(
    const std::vector<git::GraphEdge>& edges) {
  std::map<uint32_t, uint32_t> lanes;
  for (const git::GraphEdge& edge : edges) {
    if (!edge.lower) continue;
    auto [it, added] = lanes.emplace(edge.to_lane, edge.color);
    // Edges to lane 2 with colours 5 and 3 yield the single pair (2, 3), whatever their order.
    if (!added) it->second = std::min(it->second, edge.color);
  }
  return {lanes.begin(), lanes.end()};
}

GraphPrims paint_lane_strip(gui::Bounds bounds, uint32_t cell,
                            const std::vector<std::pair<uint32_t, uint32_t>>& lanes) {
  GraphPrims out;
  // Scaled by width because a strip's height is not tied to a row's. The cell must be the lane
  // count the graph cells were sized with, or the lines shift sideways; for 3 lanes it spans 44
  // units.
  const float s = bounds.size.width / cell_units(cell);
  for (const auto& [lane, color] : lanes) {
    const float x = bounds.left() + s * lane_units(lane);
    gui::Path path;
    path.move_to({x, bounds.top()});
    path.line_to({x, bounds.bottom()});
    out.paths.push_back({std::move(path), palette(color), kLineUnits * s});
  }
  return out;
}

}  // namespace workspace::history_panel
