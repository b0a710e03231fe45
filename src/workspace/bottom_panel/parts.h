// The two parts of the bottom panel's contents that its cached view stacks
// (bottom_panel/panel_view.cpp): the bar (bar.cpp) and the body under it (body.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "gui/forward.h"

namespace workspace {
class Orvane;
}  // namespace workspace

namespace workspace::problems {
struct ProblemGroup;
}  // namespace workspace::problems

namespace workspace::bottom_panel {

// The bar over the bottom panel, for that position.
gui::AnyElement render_bottom_panel_bar(Orvane& ws, uint32_t position,
                                        const std::vector<problems::ProblemGroup>& groups,
                                        gui::Window& window, gui::Context<Orvane>& cx);
// The body under the bar: the active terminal, or the other tab in front.
gui::AnyElement render_bottom_panel_body(Orvane& ws, uint32_t position,
                                         const std::vector<problems::ProblemGroup>& groups,
                                         gui::Window& window, gui::Context<Orvane>& cx);

}  // namespace workspace::bottom_panel
