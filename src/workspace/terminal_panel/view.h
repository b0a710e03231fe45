// The terminal tabs of the bottom bar: one tab per terminal of the list shown, each
// with its close button.
#pragma once

#include <functional>
#include <vector>

#include "gui/element.h"
#include "workspace/project.h"

namespace workspace::terminal_panel {

// What a click on the tab of terminal `i` does, and a click on its close button; the
// view needs no more of the window's state than these and the list.
struct TerminalTabClicks {
  std::function<void(size_t i, gui::Window& window, gui::App& app)> activate;
  std::function<void(size_t i, gui::Window& window, gui::App& app)> close;
};

// The tabs of `terminals` in list order, appended to `children`.
void render_terminal_tabs(const TerminalList& terminals, size_t active,
                          const TerminalTabClicks& clicks, std::vector<gui::AnyElement>& children,
                          gui::App& app);

}  // namespace workspace::terminal_panel
