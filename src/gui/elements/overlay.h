// Overlays: `deferred()` paints its child after the rest of the frame, `anchored()` places
// a popup by a corner and keeps it inside the cx.
#pragma once

#include <optional>

#include "gui/any_element.h"

namespace gui {

// ---- deferred and anchored ----

class Deferred : public Element {
 public:
  explicit Deferred(AnyElement child) : child_(std::move(child)) {}
  Deferred&& priority(int p) {
    priority_ = p;
    return std::move(*this);
  }
  LayoutId request_layout(PaintContext& cx, App& app) override;
  void prepaint(Bounds bounds, PaintContext& cx, App& app) override;
  void paint(Bounds bounds, PaintContext& cx, App& app) override;

 private:
  AnyElement child_;
  int priority_ = 0;
  size_t ticket_ = 0;
};
inline Deferred deferred(AnyElement child) {
  return Deferred(std::move(child));
}

enum class Corner { TopLeft, TopRight, BottomLeft, BottomRight };

// Places its child by a corner at a point and keeps it 8 px inside the cx.
class Anchored : public Element {
 public:
  Anchored&& position(Point p) {
    position_ = p;
    return std::move(*this);
  }
  Anchored&& anchor(Corner c) {
    corner_ = c;
    return std::move(*this);
  }
  Anchored&& child(AnyElement c) {
    child_ = std::move(c);
    return std::move(*this);
  }
  LayoutId request_layout(PaintContext& cx, App& app) override;
  void prepaint(Bounds bounds, PaintContext& cx, App& app) override;
  void paint(Bounds bounds, PaintContext& cx, App& app) override;

 private:
  std::optional<Point> position_;
  Corner corner_ = Corner::TopLeft;
  AnyElement child_;
};
inline Anchored anchored() {
  return Anchored();
}
// The origin of a box of `size` anchored by `corner` at `at`, kept `margin` inside `window`.
Point anchored_origin(Point at, Corner corner, Size size, Size cx, float margin = 8);

}  // namespace gui
