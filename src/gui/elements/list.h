// `uniform_list()`: a long list of rows of one height; only the visible rows are built.
#pragma once

#include <functional>
#include <vector>

#include "gui/any_element.h"
#include "gui/elements/scroll.h"
#include "gui/styled.h"

namespace gui {

// ---- uniform list ----

class UniformList : public Element, public Styled<UniformList> {
 public:
  using RenderFn = std::function<std::vector<AnyElement>(size_t first, size_t end, Window&, App&)>;
  UniformList(ElementId id, size_t count, RenderFn render)
      : id_(std::move(id)), count_(count), render_(std::move(render)) {}
  UniformList&& track_scroll(const ScrollHandle& h) {
    scroll_ = h;
    return std::move(*this);
  }
  LayoutId request_layout(PaintContext& cx, App& app) override;
  void prepaint(Bounds bounds, PaintContext& cx, App& app) override;
  void paint(Bounds bounds, PaintContext& cx, App& app) override;
  Style style_;

 private:
  ElementId id_;
  size_t count_;
  RenderFn render_;
  ScrollHandle scroll_;
  std::vector<AnyElement> items_;
  HitboxId hitbox_ = 0;
};
UniformList uniform_list(ElementId id, size_t count, UniformList::RenderFn render);

}  // namespace gui
