/*
 * Lays out, hit-tests and paints a box with children. Layout adds a node over the children's ids;
 * prepaint inserts the hitbox, settles the scroll offset and places the children; paint works out
 * the style for the current hover and drag, opens a dispatch node when one is needed, draws, and
 * registers the listeners. Those listeners test hover through the hitbox from prepaint, so the
 * phases must run in that order. What must outlive a frame, such as a press or a hover, sits in
 * element state under the global id, so clicks, hover hooks and tooltips need an id.
 */
#include "gui/elements/div.h"

#include <algorithm>

#include "gui/paint_context.h"

namespace gui {

// ---- div ----

Div div() {
  return Div();
}

Corners<float> detail::resolve_radii(const Corners<Length>& r, Bounds b, float rem) {
  // Radii resolve against the shorter side and are capped at half of it: in a box of 100 by 40, a
  // radius of 50 pixels becomes 20, which rounds the short ends fully.
  float base = std::min(b.size.width, b.size.height);
  auto one = [&](const Length& l) { return std::min(l.resolve(base, rem).value_or(0), base / 2); };
  return {one(r.top_left), one(r.top_right), one(r.bottom_right), one(r.bottom_left)};
}

namespace {
using detail::resolve_radii;

// All four edges resolve against the one base. The callers pass the width, so relative top and
// bottom edges follow the width too; an edge that does not resolve counts as 0.
Edges<float> resolve_edges(const Edges<Length>& e, float base, float rem) {
  return {e.top.resolve(base, rem).value_or(0), e.right.resolve(base, rem).value_or(0),
          e.bottom.resolve(base, rem).value_or(0), e.left.resolve(base, rem).value_or(0)};
}

// The left press that landed on the element, kept in element state so that a redraw before the
// release does not lose it.
struct ClickState {
  std::optional<MouseDownEvent> down;
};
// The hover last reported, so that the hover hooks run on a change and not on each move.
struct HoverState {
  bool hovered = false;
};
// When the hover began, and the task that refreshes the window once the wait is over.
struct TooltipState {
  std::optional<Instant> since;
  Task<> timer;
};
}  // namespace

LayoutId Div::request_layout(PaintContext& cx, App& app) {
  cx.push_text_style(style_.text);
  std::vector<LayoutId> ids;
  ids.reserve(children_.size());
  // The children ask for layout inside this div's text style, and before the div itself, whose
  // node needs their ids.
  for (auto& c : children_) ids.push_back(c.request_layout(cx, app));
  cx.pop_text_style();
  return cx.layout_engine().add(style_.layout, std::move(ids));
}

bool Div::interactive() const {
  // Paint registers mouse listeners only when there is a hitbox, and this decides whether prepaint
  // inserts one. A new kind of mouse handler must be listed here, or a div that has nothing else
  // would never hear it.
  return !mouse_down_.empty() || !capture_down_.empty() || !mouse_up_.empty() ||
         !down_out_.empty() || !up_out_.empty() || !mouse_move_.empty() || !wheel_.empty() ||
         !click_.empty() || !hover_fn_.empty() || hover_style_ || group_ || occlude_ || tooltip_ ||
         drag_ || !drag_move_.empty() || !drag_over_.empty() || !drop_.empty() ||
         !drag_leave_.empty() || gesture_ || focus_ || style_.cursor || scrolls();
}

void Div::prepaint(Bounds bounds, PaintContext& cx, App& app) {
  if (unclipped_) cx.push_unclipped();
  if (id_) {
    cx.push_element_id(*id_);
    // Read while this div's id is pushed; the state lookups here and in paint use the stored
    // value.
    global_id_ = cx.global_element_id();
    cx.record_element_bounds(*id_, bounds);
  }
  if (interactive()) hitbox_ = cx.insert_hitbox(bounds, occlude_);
  // A group counts as interactive, so hitbox_ was inserted just above.
  if (group_) cx.register_group(group_->str(), hitbox_);
  bool clips = style_.layout.overflow_x != Overflow::Visible ||
               style_.layout.overflow_y != Overflow::Visible;
  scroll_offset_ = {};
  if (scrolls()) {
    // A scroll handle brings its own state; without one the state is kept under the div's id. With
    // neither, the div stays at offset 0.
    std::shared_ptr<ScrollHandle::State> state =
        scroll_ ? scroll_->state()
                : (id_ ? cx.element_state<ScrollHandle::State>(global_id_) : nullptr);
    if (state) {
      Size content;
      state->children.clear();
      auto& engine = cx.layout_engine();
      for (auto& c : children_) {
        // These bounds are relative to this div and do not include the scroll offset, so scrolling
        // changes neither the content size nor the stored child positions.
        Bounds b = engine.bounds(c.layout_id());
        state->children.push_back(b);
        content.width = std::max(content.width, b.right());
        content.height = std::max(content.height, b.bottom());
      }
      float rem = cx.rem_size();
      auto pad = resolve_edges(style_.layout.padding, bounds.size.width, rem);
      // The left and top padding is already in the children's positions. A child that ends at 180
      // with a right padding of 20 makes the content 200 wide.
      content.width += pad.right;
      content.height += pad.bottom;
      // A box that changed size may have moved what it was to keep in view out of it.
      if (!state->pending_item && !state->viewport.empty() && state->viewport.size != bounds.size)
        state->pending_item = state->resize_item;
      // An index past the last child is ignored, and the reset below drops it, so it does not wait
      // for a later frame.
      if (state->pending_item && *state->pending_item < state->children.size()) {
        const Bounds b = state->children[*state->pending_item];
        state->offset = {
            offset_showing(state->offset.x, b.left(), b.size.width, bounds.size.width),
            offset_showing(state->offset.y, b.top(), b.size.height, bounds.size.height)};
      }
      state->pending_item.reset();
      // Content 500 wide in a box of 300 scrolls by at most 200. An axis that does not scroll gets
      // a limit of 0, and the clamp below then holds its offset at 0.
      float max_x = style_.layout.overflow_x == Overflow::Scroll
                        ? std::max(0.f, content.width - bounds.size.width)
                        : 0;
      float max_y = style_.layout.overflow_y == Overflow::Scroll
                        ? std::max(0.f, content.height - bounds.size.height)
                        : 0;
      state->offset = {std::clamp(state->offset.x, 0.f, max_x),
                       std::clamp(state->offset.y, 0.f, max_y)};
      // Stored only after the resize test above, which compares the viewport of the last prepaint
      // with the new bounds.
      state->viewport = bounds;
      state->content = content;
      // Scrolling down by 30 moves the children up by 30, hence the minus.
      scroll_offset_ = {-state->offset.x, -state->offset.y};
    }
  }
  if (clips) cx.push_clip(bounds, {});
  // Children placed away from the tree (deferred, cached views) take the style from here.
  cx.push_text_style(style_.text);
  for (auto& c : children_) c.prepaint(bounds.origin + scroll_offset_, cx, app);
  cx.pop_text_style();
  if (clips) cx.pop_clip();
  if (id_) cx.pop_element_id();
  if (unclipped_) cx.pop_clip();
}

Style Div::effective_style(PaintContext& cx, App& app) const {
  // The refinements go onto a copy in a fixed order: own hover, then group hovers, then drag-over.
  // Where two set the same field, the later one wins.
  Style s = style_;
  bool hovered = hitbox_ && cx.is_hovered(hitbox_);
  if (hover_style_ && hovered) {
    StyleRefinement r(s);
    hover_style_(r);
  }
  for (auto& [name, fn] : group_hover_) {
    auto g = cx.group_hitbox(name.str());
    if (g && cx.is_hovered(*g)) {
      StyleRefinement r(s);
      fn(r);
    }
  }
  if (hovered && app.active_drag()) {
    for (auto& d : drag_over_) {
      // The type and can_drop_ tests are the ones the drop listeners make, so the style shows for
      // a payload that a drop here would accept.
      if (d.type != app.active_drag()->type) continue;
      if (can_drop_ && !can_drop_(*app.active_drag(), cx.window(), app)) continue;
      StyleRefinement r(s);
      d.fn(r);
    }
  }
  return s;
}

void Div::paint(Bounds bounds, PaintContext& cx, App& app) {
  // Hover and group hover may show what the base style hides.
  Style st = effective_style(cx, app);
  // Leaves before anything is pushed, so the pushes and pops stay balanced. A hidden div keeps its
  // place in the layout, but its children are not painted and no listeners are registered.
  if (!st.visible) return;
  if (unclipped_) cx.push_unclipped();
  if (id_) cx.push_element_id(*id_);
  float rem = cx.rem_size();
  Corners<float> radii = resolve_radii(st.radii, bounds, rem);
  // A translucent div is composited as a group: its parts do not show through each other.
  // A fading one is a group while its fade lasts, for the presents that play it, and once
  // it has faded out.
  const bool faded_in = fade_ && !fade_->closed && fade_->is_done(app.now());
  // A fade with closed set never counts as faded in, so its layer stays after the fade has run
  // out.
  const bool fading = fade_ && !faded_in;
  bool layered = st.opacity < 1 || fading;
  if (layered) cx.push_layer(st.opacity, fading ? fade_ : std::nullopt);

  // A div with nothing to dispatch opens no node, and the nodes below it hang from the nearest
  // ancestor that has one.
  bool node = key_context_ || focus_ || !actions_.empty() || !key_down_.empty() ||
              !modifiers_.empty() || !dispatch_fns_.empty();
  auto& tree = cx.window().next_tree();
  if (node) {
    tree.push_node();
    if (key_context_) tree.set_key_context(*key_context_);
    if (focus_) tree.set_focus(focus_.id());
    for (auto& a : actions_) {
      tree.on_action(a.type, [fn = a.fn, phase = a.phase](const Action& action, DispatchPhase p,
                                                          Window& w, App& app) {
        if (p == phase) {
          fn(action, w, app);
        } else {
          // A listener of the other pass leaves the propagation as it found it.
          app.propagate();
        }
      });
    }
    // Key listeners are filtered by phase as well, but a call in the other pass simply does
    // nothing.
    for (auto& [phase, fn] : key_down_) {
      tree.on_key_down(
          [phase = phase, fn = fn](const KeyDownEvent& e, DispatchPhase p, Window& w, App& app) {
            if (p == phase) fn(e, w, app);
          });
    }
    for (auto& fn : modifiers_) tree.on_modifiers_changed(fn);
    // Called while this div's node is current, so what they add through the tree lands on it.
    for (auto& fn : dispatch_fns_) fn(tree);
  }
  register_focus_events(cx);

  cx.paint_shadows(bounds, radii, st.shadows);
  auto borders = resolve_edges(st.layout.border, bounds.size.width, rem);
  bool has_border = borders.top > 0 || borders.right > 0 || borders.bottom > 0 || borders.left > 0;
  // A border needs both a width and a colour that shows; without that or a background, no quad is
  // drawn.
  if ((st.background && !st.background->transparent()) ||
      (has_border && !st.border_color.transparent())) {
    cx.paint_quad(Quad{bounds, radii, st.background, borders, st.border_color});
  }
  if (hitbox_) {
    // Runs before the children paint, so this div's listeners are registered ahead of theirs;
    // moving it below the child loop would reverse that order.
    register_mouse(bounds, cx);
    if (st.cursor) cx.set_cursor_style(*st.cursor, hitbox_);
  }
  if (tooltip_ && id_) {
    // The first hovered paint notes the time and starts the wait. For a hover noted at 1000 ms, a
    // paint at 1300 ms shows nothing yet, and one at 1500 ms shows the tooltip.
    auto state = cx.element_state<TooltipState>(global_id_);
    if (cx.is_hovered(hitbox_)) {
      Instant now = app.now();
      // The timer's redraw must reach this paint: a cached view would replay without it.
      if (!state->since || now - *state->since < milliseconds(500)) cx.draw_uncached();
      if (!state->since) {
        state->since = now;
        // The task captures the window's id and looks the window up after the wait, since it may
        // have closed by then.
        state->timer = app.spawn([wid = cx.window().id()](App& app) -> Task<> {
          co_await app.timer(milliseconds(500));
          if (auto* w = app.window(wid)) w->refresh();
        });
      } else if (now - *state->since >= milliseconds(500)) {
        cx.show_tooltip(tooltip_, cx.mouse_position());
      }
    } else {
      // A later hover starts its 500 ms anew.
      state->since.reset();
      state->timer = Task<>();
    }
  }

  // This is the refined text style, so a hover colour reaches the children; their layout was made
  // with the base one.
  cx.push_text_style(st.text);
  bool clips =
      st.layout.overflow_x != Overflow::Visible || st.layout.overflow_y != Overflow::Visible;
  // Painting clips to the rounded corners, whereas prepaint passes no radii.
  if (clips) cx.push_clip(bounds, radii);
  for (auto& c : children_) c.paint(cx, app);
  if (clips) cx.pop_clip();
  cx.pop_text_style();
  // The pops mirror the pushes in reverse; the id goes after the layer and the outer clip last.
  if (node) tree.pop_node();
  if (layered) cx.pop_layer();
  if (id_) cx.pop_element_id();
  if (unclipped_) cx.pop_clip();
}

void Div::register_mouse(Bounds bounds, PaintContext& cx) {
  // The listeners run on later events, when this div may be gone, so here and in the functions
  // below they capture the hitbox id and copies of the handlers instead of this.
  HitboxId hb = hitbox_;
  if (focus_) {
    cx.on_mouse_event([hb, focus = focus_](const MouseEvent& e, DispatchPhase p, Window& w, App&) {
      if (p == DispatchPhase::Bubble && std::holds_alternative<MouseDownEvent>(e) &&
          w.is_hovered(hb) && !w.default_prevented()) {
        w.focus(focus);
        // Marks the press as used, so another focusable div under the pointer that sees it later
        // does not take the focus back.
        w.prevent_default();
      }
    });
  }
  register_buttons(cx);
  register_pointer(cx);
  register_gesture(bounds, cx);
  register_drag_and_drop(bounds, cx);
  register_scroll(cx);
}

void Div::register_buttons(PaintContext& cx) {
  HitboxId hb = hitbox_;
  for (auto& [button, fn] : mouse_down_) {
    cx.on_mouse_event(
        [hb, button = button, fn = fn](const MouseEvent& e, DispatchPhase p, Window& w, App& app) {
          auto* d = std::get_if<MouseDownEvent>(&e);
          if (d && p == DispatchPhase::Bubble && d->button == button && w.is_hovered(hb))
            fn(*d, w, app);
        });
  }
  // These run in the capture pass and for any button, unlike the handlers above, which are tied to
  // one button and the bubble pass.
  for (auto& fn : capture_down_) {
    cx.on_mouse_event([hb, fn = fn](const MouseEvent& e, DispatchPhase p, Window& w, App& app) {
      auto* d = std::get_if<MouseDownEvent>(&e);
      if (d && p == DispatchPhase::Capture && w.is_hovered(hb)) fn(*d, w, app);
    });
  }
  for (auto& [button, fn] : mouse_up_) {
    cx.on_mouse_event(
        [hb, button = button, fn = fn](const MouseEvent& e, DispatchPhase p, Window& w, App& app) {
          auto* u = std::get_if<MouseUpEvent>(&e);
          if (u && p == DispatchPhase::Bubble && u->button == button && w.is_hovered(hb))
            fn(*u, w, app);
        });
  }
  // A press of any button outside the hitbox calls these, while up_out_ below also matches the
  // button.
  for (auto& fn : down_out_) {
    cx.on_mouse_event([hb, fn = fn](const MouseEvent& e, DispatchPhase p, Window& w, App& app) {
      auto* d = std::get_if<MouseDownEvent>(&e);
      if (d && p == DispatchPhase::Capture && !w.is_hovered(hb)) fn(*d, w, app);
    });
  }
  for (auto& [button, fn] : up_out_) {
    cx.on_mouse_event(
        [hb, button = button, fn = fn](const MouseEvent& e, DispatchPhase p, Window& w, App& app) {
          auto* u = std::get_if<MouseUpEvent>(&e);
          if (u && p == DispatchPhase::Capture && u->button == button && !w.is_hovered(hb)) {
            fn(*u, w, app);
          }
        });
  }
}

void Div::register_pointer(PaintContext& cx) {
  HitboxId hb = hitbox_;
  for (auto& fn : mouse_move_) {
    cx.on_mouse_event([hb, fn = fn](const MouseEvent& e, DispatchPhase p, Window& w, App& app) {
      auto* m = std::get_if<MouseMoveEvent>(&e);
      if (m && p == DispatchPhase::Bubble && w.is_hovered(hb)) fn(*m, w, app);
    });
  }
  for (auto& fn : wheel_) {
    cx.on_mouse_event([hb, fn = fn](const MouseEvent& e, DispatchPhase p, Window& w, App& app) {
      auto* m = std::get_if<ScrollWheelEvent>(&e);
      if (m && p == DispatchPhase::Bubble && w.is_hovered(hb)) fn(*m, w, app);
    });
  }
  if (!click_.empty() && id_) {
    auto state = cx.element_state<ClickState>(global_id_);
    cx.on_mouse_event(
        [hb, state, fns = click_](const MouseEvent& e, DispatchPhase p, Window& w, App& app) {
          if (p != DispatchPhase::Bubble) return;
          if (auto* d = std::get_if<MouseDownEvent>(&e)) {
            if (d->button == MouseButton::Left && w.is_hovered(hb)) state->down = *d;
          } else if (auto* u = std::get_if<MouseUpEvent>(&e)) {
            if (u->button != MouseButton::Left) return;
            // Each left release that arrives here clears the press, wherever the pointer is, so a
            // press released elsewhere cannot pair with a later release over this div.
            auto down = std::exchange(state->down, std::nullopt);
            // A release that ends a drag is not a click, even over the element where the press
            // began.
            if (down && w.is_hovered(hb) && !app.has_active_drag()) {
              for (auto& fn : fns) fn(ClickEvent{*down, *u}, w, app);
            }
          }
        });
  }
  if (!hover_fn_.empty() && id_) {
    auto state = cx.element_state<HoverState>(global_id_);
    cx.on_mouse_event(
        [hb, state, fns = hover_fn_](const MouseEvent& e, DispatchPhase p, Window& w, App& app) {
          if (p != DispatchPhase::Capture || !std::holds_alternative<MouseMoveEvent>(e)) return;
          bool now = w.is_hovered(hb);
          // Moves that stay inside or outside end here; entering, moving about and leaving gives
          // one true and one false.
          if (now == state->hovered) return;
          state->hovered = now;
          for (auto& fn : fns) fn(now, w, app);
        });
  }
}

void Div::register_gesture(Bounds bounds, PaintContext& cx) {
  if (!gesture_) return;
  cx.on_mouse_event([hb = hitbox_, bounds, start = gesture_](const MouseEvent& e, DispatchPhase p,
                                                             Window& w, App& app) {
    auto* d = std::get_if<MouseDownEvent>(&e);
    // A pointer that is already captured belongs to another gesture, so a press starts at most
    // one.
    if (!d || p != DispatchPhase::Bubble || d->button != MouseButton::Left || !w.is_hovered(hb) ||
        w.has_pointer_capture()) {
      return;
    }
    // The start function may decline by returning nothing, and the press then goes on as an
    // ordinary one.
    if (auto gesture = start(*d, bounds, w, app)) w.capture_pointer(std::move(*gesture));
  });
}

void Div::register_focus_events(PaintContext& cx) {
  if (!focus_ || (focus_in_.empty() && focus_out_.empty())) return;
  // Each hook is registered alone, with the other slot left null, so the two lists need not match
  // in length.
  for (auto& fn : focus_in_) cx.on_focus_change(focus_.id(), {fn, nullptr});
  for (auto& fn : focus_out_) cx.on_focus_change(focus_.id(), {nullptr, fn});
}

namespace {
// What a drop target last saw of the drag under way: the payload it was over.
struct DragOverState {
  // Sharing ownership keeps the old payload alive, so a new one cannot get the same address and be
  // taken for it.
  std::shared_ptr<const void> over;
};
}  // namespace

void Div::register_drag_and_drop(Bounds bounds, PaintContext& cx) {
  HitboxId hb = hitbox_;
  if (drag_) {
    cx.on_mouse_event([hb, bounds, drag = drag_, end = drag_end_](
                          const MouseEvent& e, DispatchPhase p, Window& w, App&) {
      auto* d = std::get_if<MouseDownEvent>(&e);
      if (!d || p != DispatchPhase::Bubble || d->button != MouseButton::Left || !w.is_hovered(hb))
        return;
      // Each press gets its own copy of the drag, so filling it in leaves the div's unchanged.
      auto pending = std::make_shared<ActiveDrag>(*drag);
      // A press at (130, 60) in a div at (100, 50) gives an offset of (30, 10).
      pending->cursor_offset = d->position - bounds.origin;
      pending->on_end = end;
      pending->window = w.id();
      // The press only leaves a pending drag with the window, along with the point where it began.
      w.set_pending_drag(std::move(pending), d->position);
    });
  }
  for (auto& d : drag_move_) {
    cx.on_mouse_event([bounds, d = d](const MouseEvent& e, DispatchPhase p, Window& w, App& app) {
      auto* m = std::get_if<MouseMoveEvent>(&e);
      auto* drag = app.active_drag();
      // There is no hover test here: moves of a matching drag are reported outside the element
      // too, and the handler gets the bounds to compare.
      if (m && p == DispatchPhase::Bubble && drag && drag->type == d.type) {
        d.fn(*drag, m->position, bounds, w, app);
      }
    });
  }
  if (!drag_leave_.empty() && id_) {
    auto state = cx.element_state<DragOverState>(global_id_);
    cx.on_mouse_event(
        [hb, state, fns = drag_leave_](const MouseEvent& e, DispatchPhase p, Window& w, App& app) {
          if (p != DispatchPhase::Capture || !std::holds_alternative<MouseMoveEvent>(e)) return;
          auto* drag = app.active_drag();
          // Null when no drag is under way or the pointer is elsewhere, which the test below reads
          // as not over this div.
          std::shared_ptr<const void> now = drag && w.is_hovered(hb) ? drag->payload : nullptr;
          // A payload seen before belongs to a drag that ended: it did not leave.
          auto was = std::exchange(state->over, now);
          // Entering has no earlier payload and moving about inside has the same one, so neither
          // counts as leaving.
          if (!was || was == now || !drag || drag->payload != was) return;
          for (auto& f : fns) {
            if (f.type == drag->type) f.fn(was.get(), w, app);
          }
        });
  }
  for (auto& d : drop_) {
    cx.on_mouse_event([hb, d = d, can = can_drop_](const MouseEvent& e, DispatchPhase p, Window& w,
                                                   App& app) {
      auto* u = std::get_if<MouseUpEvent>(&e);
      auto* drag = app.active_drag();
      if (!u || p != DispatchPhase::Bubble || !drag || drag->type != d.type || !w.is_hovered(hb)) {
        return;
      }
      // A refusal leaves the event alone, so another target under the pointer can still take the
      // drop.
      if (can && !can(*drag, w, app)) return;
      auto held = app.active_drag();
      // Set before the handler runs, so the handler already sees the drag as taken.
      held->dropped = true;
      d.fn(*held, w, app);
      w.stop_propagation();
    });
  }
}

void Div::register_scroll(PaintContext& cx) {
  if (!scrolls()) return;
  // The same choice as in prepaint, so the wheel changes the offset that the next prepaint clamps
  // and applies.
  std::shared_ptr<ScrollHandle::State> state =
      scroll_ ? scroll_->state()
              : (id_ ? cx.element_state<ScrollHandle::State>(global_id_) : nullptr);
  if (!state) return;
  bool sx = style_.layout.overflow_x == Overflow::Scroll;
  bool sy = style_.layout.overflow_y == Overflow::Scroll;
  // A cached view around the element replays what it drew at the old offset unless told.
  cx.on_mouse_event([hb = hitbox_, state, sx, sy, views = cx.recording_views()](
                        const MouseEvent& e, DispatchPhase p, Window& w, App&) {
    auto* m = std::get_if<ScrollWheelEvent>(&e);
    if (!m || p != DispatchPhase::Bubble || !w.is_hovered(hb)) return;
    // When scroll_by returns false the event is not stopped, so a scrolling element around this
    // one can use it.
    if (!scroll_by(*state, m->delta.pixels(w.line_height()), sx, sy)) return;
    w.redraw_views(views);
    w.stop_propagation();
  });
}

}  // namespace gui
