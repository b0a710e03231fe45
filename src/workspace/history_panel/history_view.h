// The History tab's body: the commit list of the active project with its graph, and
// what the view keeps beside the history itself.
#pragma once

#include "gui/element.h"
#include "gui/window.h"

namespace workspace {
class Orvane;
}

namespace workspace::history_panel {

// What the History tab keeps beside the loaded history.
struct HistoryViewState {};

// The History tab's body once the history has rows to show.
gui::AnyElement render_history_tab(const Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);

}  // namespace workspace::history_panel
