// The custom title bar at the top of the window: back and forward, the workspace panel
// toggle, the drag area that moves or maximises the window, the docking hint, the
// assistant toggle and, outside full screen, the caption buttons.
#pragma once

#include "gui/element.h"
#include "gui/entity.h"

namespace workspace {

class Orvane;

gui::Div title_bar(const Orvane& workspace, gui::Window& window, gui::Context<Orvane>& cx);

}  // namespace workspace
