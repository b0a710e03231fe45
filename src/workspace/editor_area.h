// The editor area: everything of the window below the title bar, given how far the
// workspace, assistant and image panels are open (0 to 1).
#pragma once

#include "gui/element.h"
#include "gui/entity.h"

namespace workspace {

class Orvane;

gui::AnyElement editor_area(Orvane& workspace, float workspace_amount, float assistant_amount,
                            float image_amount, gui::Window& window, gui::Context<Orvane>& cx);

}  // namespace workspace
