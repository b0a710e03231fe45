// A split project on screen: nested rows and columns of panes with a divider between
// neighbours that drags the boundary, each pane with its tab bar, stack bar and shown
// tab, and over a pane's content (or the unsplit editor area) the drop zones a dragged
// tab highlights, sliding from the zone it left. Also the ratio rule of a divider drag.
#pragma once

#include <optional>
#include <vector>

#include "gui/element.h"
#include "workspace/split_tree.h"

namespace workspace {

class Orvane;

namespace split_view {

// Moves the boundary after child `index` to `offset` of `extent`, keeping the pair's sum
// and at least min(half the pair, 0.1) on each side; false when nothing could move.
bool drag_ratio(std::vector<float>& ratios, size_t index, float offset, float extent);

// The tree from `node` down; `marked` is the pane whose bar carries the split button.
gui::AnyElement render_node(Orvane& ws, const SplitNode& node, PaneId marked, gui::Window& window,
                            gui::Context<Orvane>& cx);
gui::AnyElement render_pane(Orvane& ws, PaneId pane, bool marked, gui::Window& window,
                            gui::Context<Orvane>& cx);
gui::AnyElement render_divider(Orvane& ws, uint64_t node, size_t index, SplitAxis axis,
                               gui::Window& window, gui::Context<Orvane>& cx);
// The drop-target overlay of pane `pane`, or of the unsplit editor area when none.
gui::AnyElement render_drop_zones(Orvane& ws, std::optional<PaneId> pane, gui::Window& window,
                                  gui::Context<Orvane>& cx);
// The pane the split button goes to: the top-right one.
PaneId top_right_pane(const SplitNode& root);

}  // namespace split_view

}  // namespace workspace
