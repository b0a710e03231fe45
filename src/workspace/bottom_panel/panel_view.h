// The bottom panel's contents (its tab bar and the body in front) as a cached child view:
// new diagnostics draw it and the status bar anew, while the window around them replays.
// Every notify of the root view draws it anew too, as it does the other child views.
#pragma once

#include "gui/element.h"
#include "gui/entity.h"

namespace workspace {
class Orvane;
}

namespace workspace::bottom_panel {

// The view: it renders the contents from the root view's state.
struct BottomPanelView {
  gui::WeakEntity<Orvane> root;
  gui::AnyElement render(gui::Window& window, gui::Context<BottomPanelView>& cx);
};

// The bottom panel's contents as a cached child view: their place in the bottom panel,
// the view made on first use.
gui::AnyElement render_bottom_panel(Orvane& ws, gui::Context<Orvane>& cx);

}  // namespace workspace::bottom_panel
