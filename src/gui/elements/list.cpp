#include "gui/elements/list.h"

#include <cmath>

#include "gui/paint_context.h"

namespace gui {

// ---- uniform list ----

UniformList uniform_list(ElementId id, size_t count, UniformList::RenderFn render) {
  return UniformList(std::move(id), count, std::move(render));
}

LayoutId UniformList::request_layout(PaintContext& cx, App&) {
  return cx.layout_engine().add(style_.layout);
}

void UniformList::prepaint(Bounds bounds, PaintContext& cx, App& app) {
  cx.push_element_id(id_);
  cx.record_element_bounds(id_, bounds);
  hitbox_ = cx.insert_hitbox(bounds, false);
  auto state = scroll_.state();
  state->viewport = bounds;
  items_.clear();
  if (count_ > 0) {
    auto probe = render_(0, 1, cx.window(), app);
    float h = 1;
    if (!probe.empty()) {
      cx.layout_standalone(probe[0], {bounds.size.width, bounds.size.height});
      h = std::max(
          1.f, probe[0].get() ? cx.layout_engine().bounds(probe[0].layout_id()).size.height : 1);
    }
    float content = h * static_cast<float>(count_);
    state->content = {bounds.size.width, content};
    if (state->pending_item) {
      float top = h * static_cast<float>(*state->pending_item);
      if (top < state->offset.y) state->offset.y = top;
      if (top + h > state->offset.y + bounds.size.height)
        state->offset.y = top + h - bounds.size.height;
      state->pending_item.reset();
    }
    state->offset.y = std::clamp(state->offset.y, 0.f, std::max(0.f, content - bounds.size.height));
    size_t first = static_cast<size_t>(std::floor(state->offset.y / h));
    size_t end = std::min(
        count_, static_cast<size_t>(std::ceil((state->offset.y + bounds.size.height) / h)) + 1);
    if (first < end) items_ = render_(first, end, cx.window(), app);
    cx.push_clip(bounds, {});
    for (size_t i = 0; i < items_.size(); ++i) {
      cx.layout_standalone(items_[i], {bounds.size.width, h});
      items_[i].prepaint_at(
          {bounds.left(), bounds.top() + h * static_cast<float>(first + i) - state->offset.y}, cx,
          app);
    }
    cx.pop_clip();
  }
  cx.pop_element_id();
}

void UniformList::paint(Bounds bounds, PaintContext& cx, App& app) {
  auto state = scroll_.state();
  cx.on_mouse_event([hb = hitbox_, state](const MouseEvent& e, DispatchPhase p, Window& w, App&) {
    auto* m = std::get_if<ScrollWheelEvent>(&e);
    if (!m || p != DispatchPhase::Bubble || !w.is_hovered(hb)) return;
    float max = std::max(0.f, state->content.height - state->viewport.size.height);
    float next = std::clamp(state->offset.y - m->delta.pixels(w.line_height()).y, 0.f, max);
    if (next == state->offset.y) return;
    state->offset.y = next;
    w.refresh();
    w.stop_propagation();
  });
  cx.push_clip(bounds, {});
  for (auto& it : items_) it.paint(cx, app);
  cx.pop_clip();
}

}  // namespace gui
