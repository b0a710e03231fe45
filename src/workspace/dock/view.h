// The docked panels on screen: one panel's outer box (sized by its open amount, with
// the resize handle on its inner edge while fully open), the assistant, image and bottom
// panel bodies, the header title area that drags the panel, the four side targets and
// the insert markers shown while a header is dragged, and the drag's preview.
#pragma once

#include <array>

#include "gui/element.h"
#include "workspace/dock/dock.h"

namespace workspace {
class Orvane;
}

namespace workspace::dock {

// What a dragged panel header carries.
struct SidebarDrag {
  PanelKind kind = PanelKind::Workspace;
};

// `content_width` goes to the workspace side panel; `open` is 0 (closed) to 1 (open).
gui::AnyElement render_panel(Orvane& ws, const DockedPanel& entry, float content_width, float open,
                             gui::Context<Orvane>& cx);
// Whether the window's theme is the transparent one, whose panels let the desktop show.
bool transparent_theme();
// A box with `id` that starts a drag of the panel `kind` when dragged.
gui::Div drag_source(PanelKind kind, gui::ElementId id, gui::Context<Orvane>& cx);
// The grip and title of a panel's header, which drag the panel.
gui::AnyElement render_panel_header(PanelKind kind, gui::Context<Orvane>& cx);
// The drop target near side `side` of the editor area.
gui::AnyElement render_dock_target(DockSide side, gui::Context<Orvane>& cx);
std::array<gui::AnyElement, 4> render_dock_targets(const std::array<DockSide, 4>& sides,
                                                   gui::Context<Orvane>& cx);
// One insert marker on the panel `marked` docked on `side`.
gui::AnyElement render_drop_markers(PanelKind marked, DockSide side, Placement placement,
                                    gui::Context<Orvane>& cx);
// "{title} · Drag to dock".
gui::AnyElement render_drag_preview(const SidebarDrag& drag);
// One dot of a header's grip.
gui::AnyElement grip_dot();
// The image size as "1023 B", "1 KB", "1.0 MB".
std::string file_size_text(uint64_t bytes);

}  // namespace workspace::dock
