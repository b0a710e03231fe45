// Scroll state shared by a scrolling element and the view that reads or drives it.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "gui/geometry.h"

namespace gui {

// ---- scrolling ----

// Shared scroll state of one scrollable element; views may read and drive it.
class ScrollHandle {
 public:
  ScrollHandle() : s_(std::make_shared<State>()) {}
  Point offset() const { return s_->offset; }
  void set_offset(Point p) { s_->offset = p; }
  Bounds viewport() const { return s_->viewport; }
  Size content_size() const { return s_->content; }
  const std::vector<Bounds>& child_bounds() const { return s_->children; }
  // Scrolls so that child `ix` (uniform lists: item `ix`) is in view at the next frame. A
  // scrolling `Div` shows the start of a child longer than its view.
  void scroll_to_item(size_t ix) { s_->pending_item = ix; }
  // A scrolling `Div` brings child `ix` into view again, as `scroll_to_item` does, at each
  // frame where its size differs from the frame before; none: nothing.
  void keep_in_view_on_resize(std::optional<size_t> ix) { s_->resize_item = ix; }

  struct State {
    Point offset;
    Bounds viewport;
    Size content;
    std::vector<Bounds> children;
    std::optional<size_t> pending_item;
    std::optional<size_t> resize_item;
  };
  std::shared_ptr<State> state() const { return s_; }

 private:
  std::shared_ptr<State> s_;
};

// Moves a scroll offset by a wheel's `delta` (in pixels) along the axes that scroll,
// within the content; false when it did not move. Something that scrolls only
// sideways takes an ordinary (vertical) wheel as a sideways scroll.
bool scroll_by(ScrollHandle::State& state, Point delta, bool scroll_x, bool scroll_y);
// The offset along one axis, moved the least, at which a view `view` long shows the span
// [start, start + length); the span's start when the span is longer than the view.
float offset_showing(float offset, float start, float length, float view);

}  // namespace gui
