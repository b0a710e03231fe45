// The History tab's body: the commit list of the active project with its graph.
#pragma once

#include "gui/element.h"
#include "gui/window.h"
#include "workspace/history_panel/state.h"

namespace workspace {
class Orvane;
}

namespace workspace::history_panel {

// The History tab's body once the history has rows to show.
gui::AnyElement render_history_tab(const Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);

}  // namespace workspace::history_panel
