// The explorer's context menu as the root view draws it over the window (defined in
// explorer/view.cpp, beside the tree's cached child view).
#pragma once

#include <optional>

#include "gui/forward.h"

namespace workspace {
class Orvane;
}  // namespace workspace

namespace workspace::explorer {

// The context menu, open or fading out by its closing hold; none when not drawn.
std::optional<gui::AnyElement> render_explorer_menu(Orvane& ws, gui::Window& window,
                                                    gui::Context<Orvane>& cx);

}  // namespace workspace::explorer
