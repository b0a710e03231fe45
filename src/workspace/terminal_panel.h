// The terminal panel: a header with the tab strip (one tab per terminal of the list
// shown, only when it holds two or more) above the active terminal's view. Until the
// bottom panel docks it, the root render puts it under the editor while it is open.
#pragma once

#include <vector>

#include "gui/element.h"
#include "workspace/orvane.h"

namespace workspace {

// The tabs of `terminals` in list order, appended to `children`.
void render_terminal_tabs(const TerminalList& terminals, size_t active,
                          std::vector<gui::AnyElement>& children, gui::Context<Orvane>& cx);
// The whole panel for the current list.
gui::AnyElement render_terminal_panel(Orvane& o, gui::Window& window, gui::Context<Orvane>& cx);

}  // namespace workspace
