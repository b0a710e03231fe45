// `canvas()`: an element painted by two callbacks, for custom drawing.
#pragma once

#include <any>
#include <functional>

#include "gui/any_element.h"
#include "gui/styled.h"

namespace gui {

// An element drawn by two callbacks: what pre_ returns in prepaint is kept in state_ and passed by
// reference to paint_. Both must be set, since calling an empty std::function throws.
class Canvas : public Element, public Styled<Canvas> {
 public:
  using PrepaintFn = std::function<std::any(Bounds, PaintContext&, App&)>;
  using PaintFn = std::function<void(Bounds, std::any&, PaintContext&, App&)>;
  Canvas(PrepaintFn pre, PaintFn paint) : pre_(std::move(pre)), paint_(std::move(paint)) {}
  LayoutId request_layout(PaintContext& cx, App& app) override;
  void prepaint(Bounds bounds, PaintContext& cx, App& app) override {
    state_ = pre_(bounds, cx, app);
  }
  void paint(Bounds bounds, PaintContext& cx, App& app) override {
    paint_(bounds, state_, cx, app);
  }
  // The canvas itself reads only the layout part; a background is not drawn by its paint.
  Style style_;

 private:
  PrepaintFn pre_;
  PaintFn paint_;
  std::any state_;
};
Canvas canvas(Canvas::PrepaintFn prepaint, Canvas::PaintFn paint);

}  // namespace gui
