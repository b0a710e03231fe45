// The editor area: everything of the window below the title bar. The docked panels sit
// on their sides around a centre column of the top panels, the editor surface, the
// bottom panels and the status bar. The editor surface shows a page, the split panes,
// the single pane's active tab (playing its reveal when it was just shown), or an empty
// state that says what to do next.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "gui/element.h"
#include "workspace/states.h"

namespace workspace {

class Orvane;

// The area; the three amounts (0 closed to 1 open) are the workspace, assistant and
// image panels' open amounts, eased by the root render.
gui::AnyElement editor_area(Orvane& workspace, float workspace_amount, float assistant_amount,
                            float image_amount, gui::Window& window, gui::Context<Orvane>& cx);

// A view in the editor surface, embedded as a cached view filling its box; the view the
// reveal mark names fades in from 35 % while rising 14 px into place.
gui::AnyElement render_tab_content(const Orvane& workspace, const gui::AnyView& view);

// The bottom panel's open amount: the larger of the terminal's and the problems'.
float bottom_open_amount(const Orvane& workspace, gui::Instant now);

// The editor area's width in layout units left between the panels docked left and right;
// never below 0.
float centre_width(const std::vector<DockedPanel>& entries, float content_width, float rem_size);
// The centre column's width in px once the shown side panels take theirs: a closed
// panel takes none, but for the workspace panel's rail.
float shown_centre_px(const Orvane& workspace, gui::Window& window);

// The panel background 0xRRGGBB, fully transparent with the "transparent" theme.
gui::Hsla themed_bg(uint32_t hex);

}  // namespace workspace
