// The terminal tabs of the bottom bar: one tab per terminal of the list shown, each
// with its close button.
#pragma once

#include <vector>

#include "gui/element.h"
#include "workspace/orvane.h"

namespace workspace::terminal_panel {

// The tabs of `terminals` in list order, appended to `children`.
void render_terminal_tabs(const TerminalList& terminals, size_t active,
                          std::vector<gui::AnyElement>& children, gui::Context<Orvane>& cx);

}  // namespace workspace::terminal_panel
