// The dock's operations over the root view: which panels are drawn and how large, the
// resize drags of their handles and of the dividers between panes, docking a panel by
// dragging its header, the reset of the whole layout and sidebar-layout.txt (defined in
// dock/root.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gui/forward.h"

namespace gui {
struct MouseMoveEvent;
}  // namespace gui

namespace workspace {
class Orvane;
enum class PanelKind : uint8_t;
enum class DockSide : uint8_t;
struct DockedPanel;
}  // namespace workspace

namespace workspace::dock {

enum class Placement : uint8_t;

// The drawn panels with their sizes fitted to the window; the stored layout stays.
std::vector<DockedPanel> effective_dock_layout(const Orvane& ws, gui::Window& window);
void reset_layout(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);
// A press on a panel's resize handle at (x, y) in window pixels; a hidden panel does
// not start one.
void start_dock_resize(Orvane& ws, PanelKind kind, gui::Point pointer, gui::Window& window);
void resize_dock_panel(Orvane& ws, const gui::MouseMoveEvent& move, gui::Window& window,
                       gui::Context<Orvane>& cx);
void end_dock_resize(Orvane& ws, gui::Context<Orvane>& cx);
// A double click on a resize handle: the default size on the handle's axis.
void reset_panel_size(Orvane& ws, PanelKind kind, gui::Context<Orvane>& cx);
// A panel header's drag started.
void start_panel_drag(Orvane& ws, PanelKind kind, gui::Context<Orvane>& cx);
// A panel header dropped on a side target (`dock::Placement::End`) or next to `anchor`.
void drop_panel(Orvane& ws, PanelKind kind, DockSide side, PanelKind anchor, Placement placement,
                gui::Context<Orvane>& cx);
// Escape during a panel drag; false when none runs.
bool cancel_panel_drag(Orvane& ws, gui::Context<Orvane>& cx);
void start_split_resize(Orvane& ws, uint64_t node, size_t index, gui::Context<Orvane>& cx);
void resize_split(Orvane& ws, const gui::MouseMoveEvent& move, gui::Context<Orvane>& cx);
void end_split_resize(Orvane& ws, gui::Context<Orvane>& cx);
// sidebar-layout.txt from `dock_layout`; a failure is kept for the session loop.
void save_dock_layout(const Orvane& ws);

}  // namespace workspace::dock
