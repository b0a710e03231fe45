// The root render of the window: the workspace's animation clock (the panels' open
// amounts, and another frame only while something animates), the window-filling root
// element with the "Workspace" key context and every workspace action listener, the
// title bar, the editor area, and the window-edge strips that resize the frameless
// window.
#pragma once

#include "gui/element.h"
#include "gui/entity.h"
#include "gui/executor.h"

namespace workspace {

class Orvane;

inline constexpr gui::Duration kPanelAnimation = gui::milliseconds(220);
inline constexpr gui::Duration kSideViewAnimation = gui::milliseconds(200);
inline constexpr gui::Duration kBottomAnimation = gui::milliseconds(230);

// How far each side panel is open, 0 (closed) to 1 (open), eased.
struct OpenAmounts {
  float workspace = 0;
  float assistant = 0;
  float image = 0;
};

// One tick of the animation clock at `now`: the open amounts, whether another frame is
// needed, and the start instants of finished effects forgotten.
struct ClockTick {
  OpenAmounts amounts;
  bool animating = false;
};
ClockTick advance_animations(Orvane& workspace, gui::Instant now);

// Passes a redraw of the root view on to the cached child views that draw from it: the
// active project's active terminal and its editors.
void redraw_child_views(const Orvane& workspace, gui::App& app);

gui::AnyElement render_root(Orvane& workspace, gui::Window& window, gui::Context<Orvane>& cx);

// The window's content under the overlays (the title bar and the editor area), drawn as
// a cached child view of the root: it draws anew when the root view is notified.
struct RootContent {
  gui::WeakEntity<Orvane> root;
  gui::AnyElement render(gui::Window& window, gui::Context<RootContent>& cx);
};

}  // namespace workspace
