// `list()`: a long list of items of any height, kept in a `ListState`: only the items in
// view are built and laid out; heights are measured as items are built and guessed until
// then; the view holds to its first visible item, or follows the bottom of the list.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "gui/any_element.h"
#include "gui/styled.h"

namespace gui {

// ---- list of items of any height ----

// Shared state of a `list`: its item count, the heights measured so far, and where the
// view is, as the first visible item and how far it is scrolled past that item's top.
// A handle: copies share one state; views keep one and change it when items change.
class ListState {
 public:
  // Where the view stands: `offset` pixels below the top of item `item`.
  struct Anchor {
    size_t item = 0;
    float offset = 0;
  };
  explicit ListState(size_t count = 0, float estimate = 40);

  size_t item_count() const { return s_->heights.size(); }
  // A new set of `count` items: every height is forgotten and the view goes to the top.
  void reset(size_t count);
  // Items [from, to) were replaced by `count` new ones; the others keep their heights.
  void splice(size_t from, size_t to, size_t count);
  // Item `ix` changed: it is measured again when next built, its old height the guess.
  void remeasure(size_t ix);

  // Brings item `ix` to the top of the view at the next frame (stops following).
  void scroll_to_item(size_t ix);
  // Keeps the end of the list in view, while items grow, until the view scrolls up.
  void follow_bottom();
  bool following() const { return s_->following; }
  // Moves the view down by `dy` pixels (up when negative); up stops following.
  void scroll_by(float dy);

  Anchor anchor() const { return {s_->anchor, s_->offset}; }
  // Measured heights and estimates of the others: the offset of the view's top and the
  // height of all items, as a scrollbar shows them.
  float scroll_top() const;
  float content_height() const;
  Bounds viewport() const { return s_->viewport; }
  // The items built in the last frame, [first, end), and where each was placed.
  std::pair<size_t, size_t> built() const { return {s_->first, s_->end}; }
  std::optional<Bounds> item_bounds(size_t ix) const;

  struct State {
    // Heights by item: 0 while never measured; `measured` says whether the height was
    // taken at the current width since the item last changed (else it is a guess).
    std::vector<float> heights;
    std::vector<bool> measured;
    float estimate = 40;
    float known_sum = 0;
    size_t known = 0;
    float width = -1;
    size_t anchor = 0;
    float offset = 0;
    bool following = false;
    std::optional<size_t> pending_item;
    Bounds viewport;
    size_t first = 0;
    size_t end = 0;
    std::vector<std::pair<size_t, Bounds>> placed;
    // The height of an item never measured: the mean of those measured, else the guess.
    float guess() const;
    float height(size_t ix) const { return heights[ix] > 0 ? heights[ix] : guess(); }
    // Notes a measured height; true when it differs from what was thought.
    bool set_height(size_t ix, float h);
    void forget(size_t from, size_t to);
  };
  std::shared_ptr<State> state() const { return s_; }

 private:
  std::shared_ptr<State> s_;
};

class List : public Element, public Styled<List> {
 public:
  using RenderFn = std::function<AnyElement(size_t ix, Window&, App&)>;
  using ScrollFn = std::function<void(Window&, App&)>;
  List(ElementId id, ListState state, RenderFn render)
      : id_(std::move(id)), state_(std::move(state)), render_(std::move(render)) {}
  // Heard after a wheel moved the list (a view redraws what depends on following).
  List&& on_scroll(ScrollFn fn) {
    on_scroll_ = std::move(fn);
    return std::move(*this);
  }
  LayoutId request_layout(PaintContext& cx, App& app) override;
  void prepaint(Bounds bounds, PaintContext& cx, App& app) override;
  void paint(Bounds bounds, PaintContext& cx, App& app) override;
  Style style_;

 private:
  struct Built {
    size_t ix;
    AnyElement element;
    float top = 0;
    // Whether it was given a place in view (items walked past are not).
    bool placed = false;
  };
  // Builds and lays out item `ix` at the list's width; notes its height.
  Built& build(size_t ix, PaintContext& cx, App& app);
  float height_of(const Built& b) const;
  void place_following(Bounds bounds, PaintContext& cx, App& app);
  void place_from_anchor(Bounds bounds, PaintContext& cx, App& app);

  ElementId id_;
  ListState state_;
  RenderFn render_;
  ScrollFn on_scroll_;
  std::vector<Built> items_;
  bool changed_ = false;
  HitboxId hitbox_ = 0;
};
List list(ElementId id, ListState state, List::RenderFn render);

}  // namespace gui
