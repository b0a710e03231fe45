// The workspace side panel, the body of the docked Workspace panel: a rail that is
// always drawn (global search, menu, one button per project, add project, settings)
// and a content column with the panel header, the tab strip of the side views
// (side_view.h) and the chosen view, a pure function of the workspace's state; and the
// two operations that open the panel and choose its view.
#pragma once

#include <cstdint>

#include "gui/element.h"
#include "gui/elements/div.h"

namespace workspace {

class Orvane;
enum class SideView : uint8_t;

// The rail's width in pixels at 100 % zoom.
inline constexpr float kRailWidth = 44;

// The panel `width` pixels wide (at 100 % zoom); `reveal` (0 to 1) is how much of the
// content column shows beside the rail while the panel opens or closes.
gui::AnyElement side_panel(const Orvane& workspace, float width, float reveal,
                           gui::Context<Orvane>& cx);

// The 2.25 rem bars of the panel (the rail's top box, the header, the tab strip, the
// Search view's query row): a row of centred items over a bottom border.
gui::Div side_panel_bar();

// The tab strip's highlight, in tab units: it slides over 0.2 s from the previous view.
float tab_highlight_position(const Orvane& workspace, gui::Instant now);

// Opens or closes the docked Workspace panel, animated.
void toggle_workspace(Orvane& ws, gui::Context<Orvane>& cx);
// Shows `view` under the tab strip; the explorer's name editor and menu close when it
// leaves, the Changes view reads the repository again.
void set_side_view(Orvane& ws, SideView view, gui::Context<Orvane>& cx);

}  // namespace workspace
