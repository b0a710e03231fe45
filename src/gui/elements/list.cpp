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

float UniformList::row_height(Bounds bounds, PaintContext& cx, App& app) {
  auto probe = render_(0, 1, cx.window(), app);
  if (probe.empty() || !probe[0].get()) return 1;
  cx.layout_standalone(probe[0], {bounds.size.width, bounds.size.height});
  return std::max(1.f, cx.layout_engine().bounds(probe[0].layout_id()).size.height);
}

float UniformList::layout_row(AnyElement& row, Bounds bounds, float h, PaintContext& cx) {
  if (style_.layout.overflow_x != Overflow::Scroll) {
    cx.layout_standalone(row, {bounds.size.width, h});
    return bounds.size.width;
  }
  auto& engine = cx.layout_engine();
  LayoutId id = row.request_layout(cx, cx.app());
  engine.compute_sized(id, std::nullopt, std::nullopt, {bounds.size.width, h});
  float width = engine.bounds(id).size.width;
  if (width < bounds.size.width) {
    width = bounds.size.width;
    engine.compute_sized(id, width, std::nullopt, {width, h});
  }
  return width;
}

void UniformList::prepaint(Bounds bounds, PaintContext& cx, App& app) {
  cx.push_element_id(id_);
  cx.record_element_bounds(id_, bounds);
  hitbox_ = cx.insert_hitbox(bounds, false);
  state_ =
      scroll_ ? scroll_->state() : cx.element_state<ScrollHandle::State>(cx.global_element_id());
  auto& s = *state_;
  s.viewport = bounds;
  items_.clear();
  if (count_ == 0) {
    s.content = {};
    s.offset = {};
    cx.pop_element_id();
    return;
  }
  float h = row_height(bounds, cx, app);
  float content_h = h * static_cast<float>(count_);
  if (s.pending_item) {
    float top = h * static_cast<float>(*s.pending_item);
    if (top < s.offset.y) s.offset.y = top;
    if (top + h > s.offset.y + bounds.size.height) s.offset.y = top + h - bounds.size.height;
    s.pending_item.reset();
  }
  s.offset.y = std::clamp(s.offset.y, 0.f, std::max(0.f, content_h - bounds.size.height));
  size_t first = static_cast<size_t>(std::floor(s.offset.y / h));
  size_t end =
      std::min(count_, static_cast<size_t>(std::ceil((s.offset.y + bounds.size.height) / h)) + 1);
  std::vector<size_t> rows;
  if (first < end) {
    items_ = render_(first, end, cx.window(), app);
    for (size_t i = 0; i < items_.size(); ++i) rows.push_back(first + i);
  }
  if (kept_ && *kept_ < count_ && (*kept_ < first || *kept_ >= end)) {
    auto kept = render_(*kept_, *kept_ + 1, cx.window(), app);
    if (!kept.empty()) {
      items_.push_back(std::move(kept[0]));
      rows.push_back(*kept_);
    }
  }
  float widest = bounds.size.width;
  for (auto& row : items_) widest = std::max(widest, layout_row(row, bounds, h, cx));
  s.content = {widest, content_h};
  s.offset.x = std::clamp(s.offset.x, 0.f, std::max(0.f, widest - bounds.size.width));
  cx.push_clip(bounds, {});
  for (size_t i = 0; i < items_.size(); ++i) {
    items_[i].prepaint_at(
        {bounds.left() - s.offset.x, bounds.top() + h * static_cast<float>(rows[i]) - s.offset.y},
        cx, app);
  }
  cx.pop_clip();
  cx.pop_element_id();
}

void UniformList::paint(Bounds bounds, PaintContext& cx, App& app) {
  bool sideways = style_.layout.overflow_x == Overflow::Scroll;
  cx.on_mouse_event([hb = hitbox_, state = state_, sideways](const MouseEvent& e, DispatchPhase p,
                                                             Window& w, App&) {
    auto* m = std::get_if<ScrollWheelEvent>(&e);
    if (!m || p != DispatchPhase::Bubble || !w.is_hovered(hb)) return;
    if (!scroll_by(*state, m->delta.pixels(w.line_height()), sideways, true)) return;
    w.refresh();
    w.stop_propagation();
  });
  cx.push_clip(bounds, {});
  for (auto& it : items_) it.paint(cx, app);
  cx.pop_clip();
}

}  // namespace gui
