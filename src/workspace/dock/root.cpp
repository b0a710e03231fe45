// The root view's docked panels and dividers: which panels are drawn and how large,
// the resize drags of their handles and of the dividers between panes, docking a panel
// by dragging its header, and the reset of the whole layout.
#include <algorithm>

#include "workspace/bottom_area.h"
#include "workspace/dock/dock.h"
#include "workspace/editor_area.h"
#include "workspace/orvane.h"
#include "workspace/root_view.h"
#include "workspace/split_view.h"

using workspace::dock::DockLayout;
using workspace::dock::DockResize;
using workspace::dock::is_horizontal;
using workspace::dock::PanelVisibility;
using workspace::dock::Placement;

namespace workspace {

namespace {

bool running(const std::optional<gui::Instant>& start, gui::Duration duration, gui::Instant now) {
  return start && now - *start < duration;
}

}  // namespace

void Orvane::save_dock_layout() const {
  note_state_write(layout_write, DockLayout::save(dock_layout), "the panel layout",
                   "sidebar-layout.txt");
}

PanelVisibility Orvane::panel_visibility(gui::Instant now) const {
  const gui::Duration d = kPanelAnimation;
  PanelVisibility v;
  v.workspace = workspace_open || running(panel_transitions.workspace, d, now);
  v.assistant = assistant_open || running(panel_transitions.assistant, d, now);
  v.image = image_open || running(panel_transitions.image, d, now);
  v.terminal = terminal_open || bottom_problems_shown(*this) || bottom_open_amount(*this, now) > 0;
  return v;
}

std::vector<DockedPanel> Orvane::effective_dock_layout(gui::Window& window) const {
  const gui::Size size = window.viewport_size();
  const dock::Extent e = dock::available_extent(size.width, size.height, window.rem_size());
  return dock::fit_panels(dock_layout, e.width, e.height, panel_visibility(window.app().now()));
}

void Orvane::reset_layout(gui::Window& window, gui::Context<Orvane>& cx) {
  if (panel_drag) {
    panel_drag.reset();
    if (cx.app().stop_active_drag()) window.refresh();
  }
  dock_layout = default_dock_layout();
  dock_resize.reset();
  workspace_open = true;
  panel_transitions.workspace.reset();
  save_dock_layout();
  cx.notify();
}

void Orvane::start_dock_resize(PanelKind kind, gui::Point pointer, gui::Window& window) {
  const std::vector<DockedPanel> shown = effective_dock_layout(window);
  auto it = std::find_if(shown.begin(), shown.end(),
                         [&](const DockedPanel& d) { return d.kind == kind; });
  if (it == shown.end()) return;
  const DockSide side = DockLayout::entry(dock_layout, kind).side;
  const bool across = is_horizontal(side);
  // The drag starts from what is on screen; a stored size never drops below the kind's
  // minimum, so a panel squeezed by a small window comes back when the window grows.
  for (const DockedPanel& d : shown) {
    DockedPanel& stored = DockLayout::entry(dock_layout, d.kind);
    if (is_horizontal(d.side)) {
      stored.width = std::max(d.width, DockLayout::min_width(d.kind));
    } else {
      stored.height = std::max(d.height, DockLayout::kMinHeight);
    }
  }
  const float unit = window.rem_size() / 16.0f;
  dock_resize = DockResize{kind, side, (across ? pointer.x : pointer.y) / unit,
                           across ? it->width : it->height};
  panel_transitions.workspace.reset();
}

void Orvane::resize_dock_panel(const gui::MouseMoveEvent& move, gui::Window& window,
                               gui::Context<Orvane>& cx) {
  if (!dock_resize) return;
  if (move.pressed_button != gui::MouseButton::Left) {
    dock_resize.reset();
    save_dock_layout();
    return;
  }
  const DockResize r = *dock_resize;
  const bool across = is_horizontal(r.side);
  float others = 0;
  for (const DockedPanel& d : effective_dock_layout(window)) {
    if (d.kind == r.kind || is_horizontal(d.side) != across) continue;
    others += across ? d.width : d.height;
  }
  const gui::Size size = window.viewport_size();
  const dock::Extent e = dock::available_extent(size.width, size.height, window.rem_size());
  const float unit = window.rem_size() / 16.0f;
  float delta = (across ? move.position.x : move.position.y) / unit - r.start_pointer;
  if (r.side == DockSide::Right || r.side == DockSide::Bottom) delta = -delta;
  const float next = dock::resized_size(r, delta, across ? e.width : e.height, others);
  DockedPanel& stored = DockLayout::entry(dock_layout, r.kind);
  (across ? stored.width : stored.height) = next;
  cx.notify();
  window.stop_propagation();
}

void Orvane::end_dock_resize(gui::Context<Orvane>& cx) {
  if (!dock_resize) return;
  dock_resize.reset();
  save_dock_layout();
  cx.notify();
}

void Orvane::reset_panel_size(PanelKind kind, gui::Context<Orvane>& cx) {
  DockedPanel& d = DockLayout::entry(dock_layout, kind);
  if (is_horizontal(d.side)) {
    d.width = DockLayout::default_width(kind);
  } else {
    d.height = DockLayout::default_height(kind);
  }
  save_dock_layout();
  cx.notify();
}

void Orvane::start_panel_drag(PanelKind kind, gui::Context<Orvane>& cx) {
  panel_drag = kind;
  dock_resize.reset();
  cx.notify();
}

void Orvane::drop_panel(PanelKind kind, DockSide side, PanelKind anchor, Placement placement,
                        gui::Context<Orvane>& cx) {
  DockLayout::move_panel(dock_layout, kind, side, anchor, placement);
  panel_drag.reset();
  dock_resize.reset();
  panel_transitions.workspace.reset();
  save_dock_layout();
  cx.notify();
}

bool Orvane::cancel_panel_drag(gui::Context<Orvane>& cx) {
  if (!panel_drag) return false;
  panel_drag.reset();
  cx.app().stop_active_drag();
  cx.notify();
  return true;
}

void Orvane::start_split_resize(uint64_t node, size_t index, gui::Context<Orvane>& cx) {
  split_resize = SplitResize{node, index};
  cx.notify();
}

void Orvane::resize_split(const gui::MouseMoveEvent& move, gui::Context<Orvane>& cx) {
  if (!split_resize) return;
  if (move.pressed_button != gui::MouseButton::Left) {
    split_resize.reset();
    return;
  }
  auto bounds = split_bounds->find(split_resize->node);
  if (bounds == split_bounds->end()) return;
  Project* p = active();
  if (!p || !p->layout) return;
  SplitNode* node = p->layout->root.find_split(split_resize->node);
  if (!node) return;
  const gui::Bounds& b = bounds->second;
  const bool across = node->axis == SplitAxis::Horizontal;
  const float offset = across ? move.position.x - b.left() : move.position.y - b.top();
  const float extent = across ? b.size.width : b.size.height;
  if (split_view::drag_ratio(node->ratios, split_resize->index, offset, extent))
    redraw_window_content(cx);
}

void Orvane::end_split_resize(gui::Context<Orvane>& cx) {
  if (!split_resize) return;
  split_resize.reset();
  cx.notify();
}

void Orvane::toggle_workspace(gui::Context<Orvane>& cx) {
  workspace_open = !workspace_open;
  panel_transitions.workspace = cx.now();
  cx.notify();
}

}  // namespace workspace
