// `uniform_list()`: a long list of rows of one height, with a few items of heights of
// their own (`sized_items`: section headers); only the visible rows are built, and a row
// the view names (`keep_item`: the one being edited or dragged) is built out of view too. The list
// keeps its scroll offset under its id unless a handle is given; with `overflow_x_scroll()` rows
// keep their own width and the list scrolls sideways.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>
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
  // Builds row `ix` even out of view, at its place, so its state and listeners live on.
  UniformList&& keep_item(std::optional<size_t> ix) {
    kept_ = ix;
    return std::move(*this);
  }
  // The items at these indices (ascending) are as high as given, not as the rows; the
  // rows' height is measured on the first other item. Meant for a few, so the list's
  // length and scroll range stay known without building what is out of view.
  UniformList&& sized_items(std::vector<std::pair<size_t, Length>> sizes) {
    sized_ = std::move(sizes);
    return std::move(*this);
  }
  LayoutId request_layout(PaintContext& cx, App& app) override;
  void prepaint(Bounds bounds, PaintContext& cx, App& app) override;
  void paint(Bounds bounds, PaintContext& cx, App& app) override;
  Style style_;

 private:
  ElementId id_;
  size_t count_;
  // The height of one row, measured on the first item not sized on its own.
  float row_height(Bounds bounds, PaintContext& cx, App& app);
  // Lays out one row; sideways its own width, at least the list's.
  float layout_row(AnyElement& row, Bounds bounds, float h, PaintContext& cx);

  RenderFn render_;
  std::optional<ScrollHandle> scroll_;
  std::optional<size_t> kept_;
  std::vector<std::pair<size_t, Length>> sized_;
  std::shared_ptr<ScrollHandle::State> state_;
  std::vector<AnyElement> items_;
  HitboxId hitbox_ = 0;
};
UniformList uniform_list(ElementId id, size_t count, UniformList::RenderFn render);

}  // namespace gui
