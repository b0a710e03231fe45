// The lane graph of the history list: its palette and geometry (26 px rows, 12 px lane
// pitch, all scaled by the painted box), the line pieces and dot of one row, and the
// strip of lanes that run on beside an expanded commit's files. The painters return
// plain primitives so that what a row draws can be checked without a window.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "git/history.h"
#include "gui/scene.h"

namespace workspace::history_panel {

inline constexpr float kRowPx = 26;
inline constexpr float kLanePitch = 12;
inline constexpr uint32_t kMaxCellLanes = 16;
inline constexpr uint32_t kLanePalette[] = {0x6F97C4, 0x6AA585, 0xC49A5C,
                                            0xA58BC2, 0xB17A80, 0x6FA9A8};

uint32_t lane_color(uint32_t color_index);

// L: the widest row's lane count, at most 16.
uint32_t cell_lanes(const std::vector<git::HistoryRow>& rows);
// The width of a graph cell or lane strip in units (px at the default rem size).
inline float cell_units(uint32_t lanes) {
  return kLanePitch * static_cast<float>(lanes) + 8;
}
// The centre of lane `lane` from the cell's left edge, in units.
inline float lane_units(uint32_t lane) {
  return 8 + kLanePitch * (static_cast<float>(lane) + 0.5f);
}

// What a graph cell captures of its row.
struct RowGraph {
  std::vector<git::GraphEdge> edges;
  uint32_t lane = 0;
  gui::Hsla lane_color;
  gui::Hsla head_inner;  // the HEAD dot's inner disc
  bool is_head = false;
  bool merge = false;
};

RowGraph row_graph(const git::HistoryRow& row, bool transparent_theme);

// What one painter produces, in paint order.
struct GraphPrims {
  std::vector<gui::PathPrim> paths;
  std::vector<gui::Quad> dots;
};

// The row's edges as lines and curves, then its dot, in `bounds` (scale = height / 26).
GraphPrims paint_row_graph(gui::Bounds bounds, const RowGraph& graph);

// The lanes that go on below a row (each lower edge's target once, increasing), each
// with the smallest colour index among its edges.
std::vector<std::pair<uint32_t, uint32_t>> continuing_lanes(
    const std::vector<git::GraphEdge>& edges);

// Vertical lines over the whole strip for `lanes`; scale = width / cell_units(cell).
GraphPrims paint_lane_strip(gui::Bounds bounds, uint32_t cell,
                            const std::vector<std::pair<uint32_t, uint32_t>>& lanes);

}  // namespace workspace::history_panel
