// The dock's operations over the root view: which panels are drawn and how large, the
// resize drags of their handles and of the dividers between panes, docking a panel by
// dragging its header, and the reset of the whole layout.
#include "workspace/dock/root.h"

#include <algorithm>

#include "workspace/bottom_area.h"
#include "workspace/dock/dock.h"
#include "workspace/dock/state.h"
#include "workspace/editor_area.h"
#include "workspace/orvane.h"
#include "workspace/redraw.h"
#include "workspace/root_view.h"
#include "workspace/split_view.h"

namespace workspace::dock {

namespace {

bool running(const std::optional<gui::Instant>& start, gui::Duration duration, gui::Instant now) {
  // A transition that has no start time counts as not running.
  return start && now - *start < duration;
}

// Which panels are drawn at `now`: open, or still animating closed.
PanelVisibility panel_visibility(const Orvane& ws, gui::Instant now) {
  const gui::Duration d = kPanelAnimation;
  PanelVisibility v;
  v.workspace = ws.workspace_open || running(ws.panel_transitions.workspace, d, now);
  v.assistant = ws.assistant_open || running(ws.panel_transitions.assistant, d, now);
  v.image = ws.image_open || running(ws.panel_transitions.image, d, now);
  // The terminal's flag also covers the problems view, so the panel's place is kept while either
  // is open or the bottom area is still closing.
  v.terminal = ws.terminal_open || bottom_problems_open(ws) || bottom_open_amount(ws, now) > 0;
  return v;
}

}  // namespace

void save_dock_layout(const Orvane& ws) {
  note_state_write(ws.layout_write, DockLayout::save(state(ws).dock_layout), "the panel layout",
                   "sidebar-layout.txt");
}

std::vector<DockedPanel> effective_dock_layout(const Orvane& ws, gui::Window& window) {
  const gui::Size size = window.viewport_size();
  const Extent e = available_extent(size.width, size.height, window.rem_size());
  // Computed afresh from the stored layout on each call, so a panel shrunk by a small window
  // regains its size when the window grows.
  return fit_panels(state(ws).dock_layout, e.width, e.height,
                    panel_visibility(ws, window.app().now()));
}

void reset_layout(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx) {
  auto& s = state(ws);
  // A header drag still under way is dropped first, so that it cannot dock a panel into the fresh
  // layout.
  if (s.panel_drag) {
    s.panel_drag.reset();
    if (cx.app().stop_active_drag()) window.refresh();
  }
  s.dock_layout = default_dock_layout();
  s.dock_resize.reset();
  ws.workspace_open = true;
  // With the transition cleared, the workspace panel counts as plainly open, with no animation
  // left over. The open flags of the other panels are left alone.
  ws.panel_transitions.workspace.reset();
  save_dock_layout(ws);
  cx.notify();
}

void start_dock_resize(Orvane& ws, PanelKind kind, gui::Point pointer, gui::Window& window) {
  auto& s = state(ws);
  const std::vector<DockedPanel> shown = effective_dock_layout(ws, window);
  auto it = std::find_if(shown.begin(), shown.end(),
                         [&](const DockedPanel& d) { return d.kind == kind; });
  // A panel that is not on screen has no size to start from, so no drag begins.
  if (it == shown.end()) return;
  const DockSide side = DockLayout::entry(s.dock_layout, kind).side;
  const bool across = is_horizontal(side);
  // The drag starts from what is on screen; a stored size never drops below the kind's
  // minimum, so a panel squeezed by a small window comes back when the window grows.
  for (const DockedPanel& d : shown) {
    // All shown panels are written back, not just the dragged one. If the stored sizes still
    // exceeded the room, fit_panels would go on scaling them and the handle would not follow the
    // pointer. A panel shown at 240 with a minimum of 264 is stored as 264.
    DockedPanel& stored = DockLayout::entry(s.dock_layout, d.kind);
    if (is_horizontal(d.side)) {
      stored.width = std::max(d.width, DockLayout::min_width(d.kind));
    } else {
      stored.height = std::max(d.height, DockLayout::kMinHeight);
    }
  }
  // Pixels per layout unit: at a rem size of 24 it is 1.5, so a pointer at 450 pixels is stored as
  // 300.
  const float unit = window.rem_size() / 16.0f;
  s.dock_resize = DockResize{kind, side, (across ? pointer.x : pointer.y) / unit,
                             across ? it->width : it->height};
  ws.panel_transitions.workspace.reset();
}

void resize_dock_panel(Orvane& ws, const gui::MouseMoveEvent& move, gui::Window& window,
                       gui::Context<Orvane>& cx) {
  auto& s = state(ws);
  if (!s.dock_resize) return;
  // A move without the left button means that the release was not seen here, so the drag ends and
  // is saved as in end_dock_resize.
  if (move.pressed_button != gui::MouseButton::Left) {
    s.dock_resize.reset();
    save_dock_layout(ws);
    return;
  }
  const DockResize r = *s.dock_resize;
  const bool across = is_horizontal(r.side);
  float others = 0;
  for (const DockedPanel& d : effective_dock_layout(ws, window)) {
    // Skips the dragged panel and those on the other axis; the rest count with their size on
    // screen, as resized_size expects.
    if (d.kind == r.kind || is_horizontal(d.side) != across) continue;
    others += across ? d.width : d.height;
  }
  const gui::Size size = window.viewport_size();
  const Extent e = available_extent(size.width, size.height, window.rem_size());
  const float unit = window.rem_size() / 16.0f;
  // Measured from where the drag began, not from the last move, so a pointer that overshoots a
  // limit and comes back meets the handle at the same place.
  float delta = (across ? move.position.x : move.position.y) / unit - r.start_pointer;
  // Right and bottom panels grow as the pointer moves toward smaller coordinates: 60 units to the
  // right turn a right panel of 300 into 240.
  if (r.side == DockSide::Right || r.side == DockSide::Bottom) delta = -delta;
  const float next = resized_size(r, delta, across ? e.width : e.height, others);
  // Only the list in memory changes during the drag; the file is written once, when the drag ends.
  DockedPanel& stored = DockLayout::entry(s.dock_layout, r.kind);
  (across ? stored.width : stored.height) = next;
  cx.notify();
  window.stop_propagation();
}

void end_dock_resize(Orvane& ws, gui::Context<Orvane>& cx) {
  auto& s = state(ws);
  if (!s.dock_resize) return;
  s.dock_resize.reset();
  save_dock_layout(ws);
  cx.notify();
}

void reset_panel_size(Orvane& ws, PanelKind kind, gui::Context<Orvane>& cx) {
  DockedPanel& d = DockLayout::entry(state(ws).dock_layout, kind);
  // Only the size along the panel's current side is reset; the other one is kept for when it is
  // docked on the other axis.
  if (is_horizontal(d.side)) {
    d.width = DockLayout::default_width(kind);
  } else {
    d.height = DockLayout::default_height(kind);
  }
  save_dock_layout(ws);
  cx.notify();
}

void start_panel_drag(Orvane& ws, PanelKind kind, gui::Context<Orvane>& cx) {
  auto& s = state(ws);
  s.panel_drag = kind;
  // A header drag and a handle drag exclude each other, so a resize in progress is given up.
  s.dock_resize.reset();
  cx.notify();
}

void drop_panel(Orvane& ws, PanelKind kind, DockSide side, PanelKind anchor, Placement placement,
                gui::Context<Orvane>& cx) {
  auto& s = state(ws);
  // The move comes before the save, so the file gets the new order and side.
  DockLayout::move_panel(s.dock_layout, kind, side, anchor, placement);
  s.panel_drag.reset();
  s.dock_resize.reset();
  ws.panel_transitions.workspace.reset();
  save_dock_layout(ws);
  cx.notify();
}

bool cancel_panel_drag(Orvane& ws, gui::Context<Orvane>& cx) {
  auto& s = state(ws);
  // The result tells the caller whether there was a drag to cancel.
  if (!s.panel_drag) return false;
  s.panel_drag.reset();
  cx.app().stop_active_drag();
  cx.notify();
  return true;
}

void start_split_resize(Orvane& ws, uint64_t node, size_t index, gui::Context<Orvane>& cx) {
  // The split is remembered by its id and not by a pointer, because the pane tree may change
  // during the drag; resize_split looks it up on each move.
  state(ws).split_resize = SplitResize{node, index};
  cx.notify();
}

void resize_split(Orvane& ws, const gui::MouseMoveEvent& move, gui::Context<Orvane>& cx) {
  auto& s = state(ws);
  if (!s.split_resize) return;
  if (move.pressed_button != gui::MouseButton::Left) {
    s.split_resize.reset();
    return;
  }
  auto bounds = s.split_bounds->find(s.split_resize->node);
  // Without recorded bounds the move is skipped, but the drag stays active and the next move tries
  // again.
  if (bounds == s.split_bounds->end()) return;
  Project* p = active(ws);
  if (!p || !p->layout) return;
  SplitNode* node = p->layout->root.find_split(s.split_resize->node);
  if (!node) return;
  const gui::Bounds& b = bounds->second;
  const bool across = node->axis == SplitAxis::Horizontal;
  // Offset and extent are both window pixels, so no zoom conversion is needed: a split starting at
  // 200 and 800 wide has an offset of 400 for a pointer at 600.
  const float offset = across ? move.position.x - b.left() : move.position.y - b.top();
  const float extent = across ? b.size.width : b.size.height;
  // The ratios are handed over to be adjusted in place, and the content is redrawn only when
  // drag_ratio returns true.
  if (split_view::drag_ratio(node->ratios, s.split_resize->index, offset, extent))
    redraw_window_content(ws, cx);
}

void end_split_resize(Orvane& ws, gui::Context<Orvane>& cx) {
  auto& s = state(ws);
  if (!s.split_resize) return;
  s.split_resize.reset();
  cx.notify();
}

}  // namespace workspace::dock
