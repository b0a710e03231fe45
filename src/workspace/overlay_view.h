// The overlays the root render draws above the window's content: the settings modal,
// the project menu and the project editor.
#pragma once

#include <vector>

#include "gui/element.h"
#include "gui/window.h"

namespace workspace {

class Orvane;

std::vector<gui::AnyElement> overlay_elements(Orvane& root, gui::Window& window,
                                              gui::Context<Orvane>& cx);

}  // namespace workspace
