/*
 * Draws a project's split tree as nested flex boxes with a draggable divider between neighbours,
 * and computes the ratios for a divider's position. render_node recurses down to render_pane,
 * which stacks the tab bars over the shown item's content and covers the pane with drop zones
 * while something is dragged. Each split records its bounds in a map shared with the dock state.
 * Event handlers reach the root view through weak handles and pass the work on to the dock and
 * tabs operations.
 */
#include "workspace/split_view.h"

#include <algorithm>
#include <numeric>

#include "editor/operations.h"
#include "ui/theme.h"
#include "workspace/dock/root.h"
#include "workspace/dock/state.h"
#include "workspace/editor_area.h"
#include "workspace/facts.h"
#include "workspace/redraw.h"
#include "workspace/tabs/root.h"
#include "workspace/tabs/state.h"
#include "workspace/tabs/tab_bar.h"
#include "workspace/tabs/tab_drop.h"

using workspace::tabs::render_tab_bar;
using workspace::tabs::render_tab_stack_bar;

using workspace::tabs::TabDrag;

namespace workspace::split_view {

namespace {

using gui::px;
using gui::relative;
using gui::rems;
using gui::rgb;
using Cx = gui::Context<Orvane>;

constexpr gui::Duration kZoneSlide = gui::milliseconds(150);

// Records the node's bounds in the window each time it is laid out.
gui::AnyElement record_bounds(Orvane& ws, uint64_t node) {
  // The callback runs at layout, after this function has returned, so it captures its own copy of
  // the map's pointer rather than a reference to the workspace.
  auto bounds = dock::state(ws).split_bounds;
  return gui::canvas(
             [bounds, node](gui::Bounds b, gui::PaintContext&, gui::App&) -> std::any {
               (*bounds)[node] = b;
               return {};
             },
             [](gui::Bounds, std::any&, gui::PaintContext&, gui::App&) {})
      .absolute()
      .top(px(0))
      .left(px(0))
      .size_full();
}

// The pane's shown item: the project's active tab in the active pane, else its own.
std::optional<Tab> shown_item(const Orvane& ws, PaneId pane) {
  // No active project, no layout or a pane that is not in the layout all give no item, and
  // render_pane then leaves the content empty.
  const Project* p = active(ws);
  if (!p || !p->layout) return std::nullopt;
  const Pane* found = p->layout->pane(pane);
  return found ? p->shown_tab(*found) : std::nullopt;
}

float lerp(float from, float to, float p) {
  return from + (to - from) * p;
}

}  // namespace

bool drag_ratio(std::vector<float>& ratios, size_t i, float offset, float extent) {
  // The divider lies between ratios i and i + 1, so both must exist, and the extent is divided by
  // below. On false the ratios are untouched.
  if (extent <= 0 || i + 1 >= ratios.size()) return false;
  // `offset` counts from the start of the whole split, so the shares before i are subtracted. With
  // ratios 0.2, 0.3, 0.5, i = 1 and an offset of 600 in 1000, the result is 0.6 - 0.2 = 0.4, and
  // the neighbour gets 0.8 - 0.4 = 0.4. Only this pair changes, and its sum stays the same.
  const float before = std::accumulate(ratios.begin(), ratios.begin() + static_cast<long>(i), 0.0f);
  const float pair = ratios[i] + ratios[i + 1];
  // Each side keeps at least 0.1, or half the pair when the pair is below 0.2. That keeps the
  // lower bound of the clamp from passing the upper one: a pair of 0.1 gives 0.05 for both, and
  // the divider cannot move.
  const float margin = std::min(0.5f * pair, 0.1f);
  ratios[i] = std::clamp(offset / extent - before, margin, pair - margin);
  ratios[i + 1] = pair - ratios[i];
  return true;
}

// Takes the last child of a row and the first of a column at each level, so a row that ends in a
// column leads to the top pane of that column.
PaneId top_right_pane(const SplitNode& root) {
  const SplitNode* node = &root;
  while (!node->is_leaf && !node->children.empty())
    node = node->axis == SplitAxis::Horizontal ? &node->children.back() : &node->children.front();
  return node->id;
}

gui::AnyElement render_node(Orvane& ws, const SplitNode& node, PaneId marked, gui::Window& window,
                            Cx& cx) {
  if (node.is_leaf) return render_pane(ws, node.id, node.id == marked, window, cx);
  const bool across = node.axis == SplitAxis::Horizontal;
  gui::Div box = gui::div()
                     .id(gui::ElementId("split-node", static_cast<int64_t>(node.id)))
                     .relative()
                     .flex()
                     .min_w(px(0))
                     .min_h(px(0))
                     .size_full();
  if (across) {
    box.flex_row();
  } else {
    box.flex_col();
  }
  box.child(record_bounds(ws, node.id));
  // Children and ratios are paired by index; the shorter list sets how many are drawn, so neither
  // is read past its end.
  const size_t n = std::min(node.children.size(), node.ratios.size());
  for (size_t i = 0; i < n; ++i) {
    gui::Div cell = gui::div().flex().min_w(px(0)).min_h(px(0));
    // The last cell takes what is left instead of its ratio, because the dividers use 1 px each.
    // Two halves in 1001 px come out as 500.5, the divider's 1 and 499.5; with both fixed at their
    // ratios they would overflow by that pixel.
    if (i + 1 == n) {
      cell.flex_grow().flex_shrink().flex_basis(px(0));
    } else {
      cell.flex_none();
      if (across) {
        cell.w(relative(node.ratios[i]));
      } else {
        cell.h(relative(node.ratios[i]));
      }
    }
    if (across) {
      cell.h_full();
    } else {
      cell.w_full();
    }
    box.child(std::move(cell).child(render_node(ws, node.children[i], marked, window, cx)));
    // Divider i follows child i, so its index names the pair i and i + 1, as in drag_ratio.
    if (i + 1 < n) box.child(render_divider(ws, node.id, i, node.axis, window, cx));
  }
  return std::move(box);
}

gui::AnyElement render_divider(Orvane& ws, uint64_t node, size_t index, SplitAxis axis,
                               gui::Window&, Cx& cx) {
  const bool across = axis == SplitAxis::Horizontal;
  const bool dragging = dock::state(ws).split_resize == SplitResize{node, index};
  const gui::CursorStyle cursor =
      across ? gui::CursorStyle::ResizeLeftRight : gui::CursorStyle::ResizeUpDown;
  // The strip that takes the pointer is 7 px thick and placed absolutely from -3 px, so it reaches
  // 3 px to each side of the 1 px line without taking room in the layout.
  gui::Div strip =
      gui::div()
          .id(gui::ElementId("split-divider-" + std::to_string(index), static_cast<int64_t>(node)))
          .absolute()
          .cursor(cursor)
          .hover([](gui::StyleRefinement& s) { s.bg(rgb(ui::theme::focus)); })
          .on_drag_gesture([weak = cx.weak_self(), node, index, cursor](
                               const gui::MouseDownEvent&, gui::Bounds, gui::Window& w,
                               gui::App& app) -> std::optional<gui::PointerGesture> {
            // The resize is recorded as started before the gesture is returned, ahead of the moves
            // and the release that its callbacks pass on.
            weak.update(app,
                        [&](Orvane& o, Cx& cx) { dock::start_split_resize(o, node, index, cx); });
            w.prevent_default();
            w.stop_propagation();
            gui::PointerGesture g;
            g.cursor = cursor;
            g.on_move = [weak](const gui::MouseMoveEvent& m, gui::Window&, gui::App& app) {
              weak.update(app, [&](Orvane& o, Cx& cx) { dock::resize_split(o, m, cx); });
            };
            g.on_release = [weak](const gui::MouseUpEvent&, gui::Window&, gui::App& app) {
              weak.update(app, [&](Orvane& o, Cx& cx) { dock::end_split_resize(o, cx); });
            };
            return g;
          });
  if (across) {
    strip.left(px(-3)).top(px(0)).bottom(px(0)).w(px(7));
  } else {
    strip.top(px(-3)).left(px(0)).right(px(0)).h(px(7));
  }
  // Hover alone would lose the colour once the pointer leaves the strip, as it can when a ratio
  // has reached its limit, so the colour is also set for as long as the drag lasts.
  if (dragging) strip.bg(rgb(ui::theme::focus));
  gui::Div line = gui::div().relative().flex_none().bg(rgb(ui::theme::border));
  if (across) {
    line.w(px(1)).h_full();
  } else {
    line.h(px(1)).w_full();
  }
  return std::move(line).child(std::move(strip));
}

gui::AnyElement render_pane(Orvane& ws, PaneId pane, bool marked, gui::Window& window, Cx& cx) {
  const std::optional<Tab> item = shown_item(ws, pane);
  // Fetched before the local `active` is declared, since that name hides the function from there
  // on.
  const Project* p = active(ws);
  const bool active = p && p->layout && p->layout->active_pane == pane;
  gui::Div content = gui::div()
                         .relative()
                         .flex_grow()
                         .flex_shrink()
                         .flex_basis(px(0))
                         .min_h(px(0))
                         .overflow_hidden();
  if (item) content.child(render_tab_content(ws, editor::view_of(*item)));
  gui::Div column =
      gui::div()
          .id(gui::ElementId("pane", static_cast<int64_t>(pane)))
          .relative()
          .flex()
          .flex_col()
          .min_w(px(0))
          .min_h(px(0))
          .size_full()
          .capture_any_mouse_down([weak = cx.weak_self(), pane](const gui::MouseDownEvent&,
                                                                gui::Window& w, gui::App& app) {
            // Runs in the capture phase, before the handlers of the elements inside, so a press
            // anywhere in the pane focuses it even when a child stops the event.
            weak.update(app, [&](Orvane& o, Cx& cx) { tabs::focus_pane(o, pane, w, cx); });
          })
          .child(render_tab_bar(ws, pane, marked, window, cx))
          .child(render_tab_stack_bar(ws, item, window, cx))
          .child(std::move(content));
  // The marker is placed absolutely, so the tab bar does not shift when the pane becomes active.
  if (active) {
    column.child(gui::div().absolute().top(px(0)).left(px(0)).right(px(0)).h(px(2)).bg(
        ui::theme::active_pane));
  }
  // Over the whole pane, its tab bar too.
  if (cx.app().has_active_drag()) column.child(render_drop_zones(ws, pane, window, cx));
  return std::move(column);
}

// Without a pane the overlay gets an id with no number, and the same empty value is passed to
// hover, names and drop.
gui::AnyElement render_drop_zones(Orvane& ws, std::optional<PaneId> pane, gui::Window&, Cx& cx) {
  gui::Div overlay =
      gui::div()
          .id(pane ? gui::ElementId("drop-target", static_cast<int64_t>(*pane))
                   : gui::ElementId("drop-target"))
          .absolute()
          .top(px(0))
          .left(px(0))
          .size_full()
          .on_drag_move<TabDrag>([weak = cx.weak_self(), pane](const gui::DragMoveEvent<TabDrag>& e,
                                                               gui::Window&, gui::App& app) {
            weak.update(app, [&](Orvane& o, Cx& cx) {
              // A drag sends a stream of moves; the window is redrawn only for those where hover
              // returns true.
              if (tabs::hover(o, pane, e.position, e.bounds, e.payload))
                redraw_window_content(o, cx);
            });
          })
          // Without a zone shown the drop goes on to what lies under: a tab or a strip.
          .can_drop(
              [weak = cx.weak_self(), pane](const gui::ActiveDrag&, gui::Window&, gui::App& app) {
                // The handle fails to upgrade once the root view is gone, and the drop is then
                // refused.
                const auto o = weak.upgrade();
                return o && tabs::names(tabs::state(o->read(app)).pane_drop_target, pane);
              })
          .on_drop<TabDrag>(
              [weak = cx.weak_self(), pane](const TabDrag& drag, gui::Window& w, gui::App& app) {
                weak.update(app, [&](Orvane& o, Cx& cx) { tabs::drop(o, pane, drag, w, cx); });
              });
  const PaneDropTarget& record = tabs::state(ws).pane_drop_target;
  // One record serves all the overlays, so only the one it names draws a zone; the others stay
  // empty but still follow the drag.
  if (!tabs::names(record, pane)) return std::move(overlay);
  // Both rectangles are copied because the animation callback outlives this call, while the record
  // belongs to the tabs state and can change.
  const ZoneRect to = tabs::zone_rect(record.zone);
  const std::optional<ZoneRect> from = record.previous;
  gui::Div zone =
      gui::div()
          .absolute()
          .flex()
          .items_center()
          .justify_center()
          .bg(ui::theme::drop_zone)
          .border(px(1))
          .border_color(ui::theme::drop_zone_border)
          .rounded(rems(0.25))
          .text_size(rems(0.78125))
          .text_color(rgb(ui::theme::text))
          .child(gui::text(gui::SharedString(std::string(tabs::zone_label(record.zone)))));
  gui::Animation slide;
  slide.duration = kZoneSlide;
  slide.easing = gui::ease_out_quint;
  // The record's generation is part of the id, so a new generation starts a slide of its own.
  return std::move(overlay).child(gui::with_animation<gui::Div>(
      std::move(zone), gui::ElementId("drop-zone", static_cast<int64_t>(record.generation)), slide,
      [to, from](gui::Div d, float p) {
        // With a previous zone the rectangle slides from it at full opacity: x from 0 to 0.5
        // stands at 0.25 when p is 0.5. Without one it starts at its final place, so nothing moves
        // and it fades in instead.
        const ZoneRect start = from.value_or(to);
        return std::move(d)
            .left(relative(lerp(start.x, to.x, p)))
            .top(relative(lerp(start.y, to.y, p)))
            .w(relative(lerp(start.width, to.width, p)))
            .h(relative(lerp(start.height, to.height, p)))
            .opacity(from ? 1 : p);
      }));
}

}  // namespace workspace::split_view
