// The extensions page, shown in the editor area in place of an editor: the add-extension
// input with its status line, the icon theme chooser, the installed extensions with
// Update and Remove, and the online catalogue. It keeps nothing between draws: every
// draw reads the installed list, the settings and the workspace's extension state.
#pragma once

#include "gui/element.h"
#include "gui/forward.h"

namespace workspace {
struct ExtensionsPageState;
}

namespace workspace::extensions_page {

// The page, growing to fill the editor area below the tab bar.
gui::AnyElement render(const ExtensionsPageState& page, gui::App& app);

}  // namespace workspace::extensions_page
