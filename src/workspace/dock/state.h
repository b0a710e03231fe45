// What the root view keeps for the dock: the stored layout of the docked panels, the
// resize of a panel's handle, the panel header being dragged, the divider between panes
// being dragged and the bounds of the split nodes last drawn. The operations are in
// workspace/dock/root.h.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "gui/geometry.h"
#include "workspace/states.h"

namespace workspace {

class Orvane;

namespace dock {

struct DockState {
  std::vector<DockedPanel> dock_layout;
  std::optional<DockResize> dock_resize;
  std::optional<PanelKind> panel_drag;
  std::optional<SplitResize> split_resize;
  // The bounds of every split node drawn in the last frame, in window pixels; the render
  // writes them while it lays out.
  std::shared_ptr<std::map<uint64_t, gui::Bounds>> split_bounds =
      std::make_shared<std::map<uint64_t, gui::Bounds>>();
};

// The dock's state in the root view.
DockState& state(Orvane& ws);
const DockState& state(const Orvane& ws);

}  // namespace dock

}  // namespace workspace
