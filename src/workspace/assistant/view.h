// Where the window's dock puts the assistant panel: its body (the panel's own view,
// filling what the dock's header leaves) and the clicks of the header's three buttons.
#pragma once

#include "gui/element.h"
#include "gui/entity.h"

namespace workspace {
class Orvane;
}

namespace workspace::assistant {

gui::AnyElement panel_body(const Orvane& ws);

// The header button `which`: 0 a new chat, 1 the history, 2 the settings.
gui::Div::ClickFn header_click(gui::Context<Orvane>& cx, int which);

}  // namespace workspace::assistant
