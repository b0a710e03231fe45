/*
 * Two scrolling lists that build only the items they need. UniformList measures one row and finds
 * positions by arithmetic, while List learns each height as it builds items and holds its place as
 * an anchor item plus an offset into it. In both, prepaint settles the scroll position, then
 * builds and places items, and paint draws them clipped and registers the wheel listener. Scroll
 * positions live in state that the listeners share with prepaint, so a wheel event or a ListState
 * call only changes numbers that the next prepaint turns into a valid position.
 */
#include "gui/elements/list.h"

#include <algorithm>
#include <cmath>

#include "gui/elements/variable_list.h"
#include "gui/paint_context.h"

namespace gui {

// ---- uniform list ----

UniformList uniform_list(ElementId id, size_t count, UniformList::RenderFn render) {
  return UniformList(std::move(id), count, std::move(render));
}

LayoutId UniformList::request_layout(PaintContext& cx, App&) {
  return cx.layout_engine().add(style_.layout);
}

namespace {

// Where the items of a uniform list lie: rows of `row` pixels, and the few items of
// heights of their own (ascending by index) that push those after them down.
struct RowPlaces {
  float row = 1;
  std::vector<std::pair<size_t, float>> sized;
  size_t count = 0;

  // Each sized item before ix shifts it by the difference from a plain row. With rows of 20 and
  // item 2 at 50 high, top(2) is 40 and top(3) is 60 + 30 = 90. Passing count gives the height of
  // the whole content.
  float top(size_t ix) const {
    float y = row * static_cast<float>(ix);
    for (const auto& [at, h] : sized) {
      if (at >= ix) break;
      y += h - row;
    }
    return y;
  }
  float height(size_t ix) const {
    for (const auto& [at, h] : sized)
      if (at == ix) return h;
    return row;
  }
  // The item that covers `y`: the last whose top is at or above it.
  size_t at(float y) const {
    // Halves the range while keeping the answer in [lo, hi). This needs tops that never decrease,
    // which holds because heights are never negative. A y past the end gives the last item, and a
    // y above the start gives item 0.
    size_t lo = 0, hi = count;
    while (hi - lo > 1) {
      const size_t mid = lo + (hi - lo) / 2;
      if (top(mid) <= y) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    return lo;
  }
};

}  // namespace

// Lays out the first item that has no height of its own and takes its height for all plain rows.
// The single pass expects sized_ in ascending order: with items 0 and 1 sized, it probes item 2.
float UniformList::row_height(Bounds bounds, PaintContext& cx, App& app) {
  size_t first = 0;
  for (const auto& [ix, size] : sized_)
    if (ix == first) ++first;
  if (first >= count_) return 1;
  auto probe = render_(first, first + 1, cx.window(), app);
  if (probe.empty() || !probe[0].get()) return 1;
  cx.layout_standalone(probe[0], {bounds.size.width, bounds.size.height});
  // At least one pixel: rows of no height would share one top, and the search by position would
  // land on the last of them.
  return std::max(1.f, cx.layout_engine().bounds(probe[0].layout_id()).size.height);
}

// Returns the width the row takes. When the list scrolls sideways, the row is first laid out with
// no width imposed, and again at the view's width if it came out narrower: in a view of 300, a row
// of 180 becomes 300 and one of 420 stays 420.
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
  // Without a tracked handle the state is kept under the global element id, so the id has to be
  // pushed before this.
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
  RowPlaces places;
  places.row = row_height(bounds, cx, app);
  places.count = count_;
  for (const auto& [ix, size] : sized_)
    if (ix < count_)
      places.sized.push_back(
          {ix, std::max(0.f, size.resolve(std::nullopt, cx.rem_size()).value_or(0))});
  // top() stops at the first index it need not count, so the entries have to ascend.
  std::sort(places.sized.begin(), places.sized.end());
  float content_h = places.top(count_);
  // Scrolls just far enough to show the item: in a view of 100 at offset 0, an item at 180 that is
  // 20 high moves the offset to 100. An item taller than the view ends with its bottom edge
  // aligned. An index past the end is placed as if rows went on, and the clamp below brings the
  // offset back.
  if (s.pending_item) {
    float top = places.top(*s.pending_item);
    float h = places.height(*s.pending_item);
    if (top < s.offset.y) s.offset.y = top;
    if (top + h > s.offset.y + bounds.size.height) s.offset.y = top + h - bounds.size.height;
    s.pending_item.reset();
  }
  s.offset.y = std::clamp(s.offset.y, 0.f, std::max(0.f, content_h - bounds.size.height));
  size_t first = places.at(s.offset.y);
  // The rows that reach into the view, and the one after them.
  const float bottom = s.offset.y + bounds.size.height;
  const size_t last = places.at(bottom);
  // With rows of 20 in a view of 100 at offset 0, the item at the bottom edge is 5, which starts
  // exactly there and is itself the one after, so end is 6. At offset 10 item 5 shows in part, so
  // end is 7.
  size_t end = std::min(count_, last + (places.top(last) < bottom ? 2 : 1));
  std::vector<size_t> rows;
  if (first < end) {
    items_ = render_(first, end, cx.window(), app);
    for (size_t i = 0; i < items_.size(); ++i) rows.push_back(first + i);
  }
  // The kept item is built even when it is out of view. It goes last in items_, whatever its
  // index, which is why rows records the index of each built item.
  if (kept_ && *kept_ < count_ && (*kept_ < first || *kept_ >= end)) {
    auto kept = render_(*kept_, *kept_ + 1, cx.window(), app);
    if (!kept.empty()) {
      items_.push_back(std::move(kept[0]));
      rows.push_back(*kept_);
    }
  }
  float widest = bounds.size.width;
  for (size_t i = 0; i < items_.size(); ++i)
    widest = std::max(widest, layout_row(items_[i], bounds, places.height(rows[i]), cx));
  s.content = {widest, content_h};
  // The sideways limit is known only now, as it comes from the widest row built in this pass.
  s.offset.x = std::clamp(s.offset.x, 0.f, std::max(0.f, widest - bounds.size.width));
  cx.push_clip(bounds, {});
  for (size_t i = 0; i < items_.size(); ++i) {
    items_[i].prepaint_at(
        {bounds.left() - s.offset.x, bounds.top() + places.top(rows[i]) - s.offset.y}, cx, app);
  }
  cx.pop_clip();
  cx.pop_element_id();
}

void UniformList::paint(Bounds bounds, PaintContext& cx, App& app) {
  bool sideways = style_.layout.overflow_x == Overflow::Scroll;
  cx.on_mouse_event([hb = hitbox_, state = state_, sideways, views = cx.recording_views()](
                        const MouseEvent& e, DispatchPhase p, Window& w, App&) {
    auto* m = std::get_if<ScrollWheelEvent>(&e);
    if (!m || p != DispatchPhase::Bubble || !w.is_hovered(hb)) return;
    // An event that scrolls nothing is not stopped and goes on to other listeners.
    if (!scroll_by(*state, m->delta.pixels(w.line_height()), sideways, true)) return;
    w.redraw_views(views);
    w.stop_propagation();
  });
  cx.push_clip(bounds, {});
  for (auto& it : items_) it.paint(cx, app);
  cx.pop_clip();
}

}  // namespace gui

namespace gui {

// ---- list of items of any height ----

float ListState::State::guess() const {
  // The mean of the known heights, or the estimate while none is known.
  return known > 0 ? known_sum / static_cast<float>(known) : estimate;
}

bool ListState::State::set_height(size_t ix, float h) {
  // A height of 0 marks an item as unknown, so a measured one is kept above it. An item that
  // renders nothing therefore counts as 0.5.
  h = std::max(h, 0.5f);
  const bool was = heights[ix] > 0;
  const bool differs = heights[ix] != h;
  // The old height leaves the sum before the new one enters: with a sum of 100 over 4 items, one
  // going from 20 to 30 gives 110, still over 4.
  if (was) known_sum -= heights[ix];
  known_sum += h;
  known += was ? 0 : 1;
  heights[ix] = h;
  measured[ix] = true;
  return differs;
}

// Takes the range out of the running sum and count only; the caller has to erase or overwrite the
// heights afterwards, or they would be subtracted twice.
void ListState::State::forget(size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    if (heights[i] > 0) {
      known_sum -= heights[i];
      --known;
    }
  }
}

ListState::ListState(size_t count, float estimate) : s_(std::make_shared<State>()) {
  s_->estimate = estimate;
  reset(count);
}

void ListState::reset(size_t count) {
  State& s = *s_;
  s.heights.assign(count, 0);
  s.measured.assign(count, false);
  s.known_sum = 0;
  s.known = 0;
  s.anchor = 0;
  s.offset = 0;
  // A short list that was at its end followed it; a new set starts at its top.
  s.following = false;
  s.pending_item.reset();
  s.placed.clear();
  s.first = s.end = 0;
}

// Replaces the items in [from, to) with count new, unmeasured ones. The bounds are clamped, so a
// range past the end appends.
void ListState::splice(size_t from, size_t to, size_t count) {
  State& s = *s_;
  to = std::min(to, s.heights.size());
  from = std::min(from, to);
  s.forget(from, to);
  const auto at = static_cast<std::ptrdiff_t>(from);
  s.heights.erase(s.heights.begin() + at, s.heights.begin() + static_cast<std::ptrdiff_t>(to));
  s.measured.erase(s.measured.begin() + at, s.measured.begin() + static_cast<std::ptrdiff_t>(to));
  s.heights.insert(s.heights.begin() + at, count, 0);
  s.measured.insert(s.measured.begin() + at, count, false);
  // The view holds to the same item: moved by what changed before it, or to the first
  // new item when its own was replaced.
  if (s.anchor >= to) {
    // With the anchor at 10, replacing items 2 to 4 by one item gives 10 - 3 + 1 = 8. An insertion
    // right at the anchor also comes here, so the view stays with the item it showed.
    s.anchor = s.anchor - (to - from) + count;
  } else if (s.anchor >= from) {
    s.anchor = from;
    s.offset = 0;
  }
  if (s.pending_item && *s.pending_item >= s.heights.size()) s.pending_item.reset();
}

// The old height stays as a guess, so the content height does not jump before the item is built
// again.
void ListState::remeasure(size_t ix) {
  if (ix < s_->measured.size()) s_->measured[ix] = false;
}

void ListState::scroll_to_item(size_t ix) {
  // The index is not checked here; prepaint limits it to the last item.
  s_->pending_item = ix;
  s_->following = false;
}

void ListState::follow_bottom() {
  s_->following = true;
  // A pending item would switch following off again in prepaint, so the later call wins.
  s_->pending_item.reset();
}

void ListState::scroll_by(float dy) {
  State& s = *s_;
  if (dy < 0) s.following = false;
  // The offset may now be negative or larger than the anchor item; place_from_anchor moves the
  // anchor to suit.
  s.offset += dy;
}

float ListState::scroll_top() const {
  float y = s_->offset;
  for (size_t i = 0; i < s_->anchor && i < s_->heights.size(); ++i) y += s_->height(i);
  return y;
}

float ListState::content_height() const {
  const State& s = *s_;
  // Unknown items count at the guess: 10 items, 4 of them known with a sum of 100, give 100 + 6 *
  // 25 = 250.
  return s.known_sum + static_cast<float>(s.heights.size() - s.known) * s.guess();
}

// Answers only for items placed by the last prepaint; others give none.
std::optional<Bounds> ListState::item_bounds(size_t ix) const {
  for (const auto& [i, b] : s_->placed) {
    if (i == ix) return b;
  }
  return std::nullopt;
}

List list(ElementId id, ListState state, List::RenderFn render) {
  return List(std::move(id), std::move(state), std::move(render));
}

LayoutId List::request_layout(PaintContext& cx, App&) {
  return cx.layout_engine().add(style_.layout);
}

// Renders and measures an item at most once per prepaint, as later calls find it in items_. The
// state's width and viewport must be set first. The returned reference points into items_, so use
// it before the next build.
List::Built& List::build(size_t ix, PaintContext& cx, App& app) {
  for (Built& b : items_) {
    if (b.ix == ix) return b;
  }
  auto& s = *state_.state();
  Built b{ix, render_(ix, cx.window(), app)};
  if (b.element) {
    cx.layout_standalone(b.element, {s.width, s.viewport.size.height});
    changed_ |= s.set_height(ix, cx.layout_engine().bounds(b.element.layout_id()).size.height);
  } else {
    changed_ |= s.set_height(ix, 0);
  }
  items_.push_back(std::move(b));
  return items_.back();
}

float List::height_of(const Built& b) const {
  return state_.state()->heights[b.ix];
}

// Places items upwards from the end until the view is full. The list must not be empty. In a view
// of 100 with items of 40, the tops are 60, 20 and -20.
void List::place_following(Bounds bounds, PaintContext& cx, App& app) {
  auto& s = *state_.state();
  const float view_h = bounds.size.height;
  float y = view_h;
  for (size_t i = s.heights.size(); i > 0 && y > 0;) {
    Built& b = build(--i, cx, app);
    y -= height_of(b);
    b.top = y;
    b.placed = true;
  }
  // Shorter than the view: from the top.
  if (y > 0) {
    // Two items of 30 in a view of 100 land at 40 and 70; taking off the 40 left over puts them at
    // 0 and 30.
    for (Built& b : items_) b.top -= y;
  }
  s.anchor = s.heights.size() - 1;
  s.offset = 0;
  for (const Built& b : items_) {
    if (b.top <= 0 && b.top + height_of(b) > 0 && b.ix <= s.anchor) {
      s.anchor = b.ix;
      s.offset = -b.top;
    }
  }
  if (y > 0) {
    s.anchor = 0;
    s.offset = 0;
  }
}

void List::place_from_anchor(Bounds bounds, PaintContext& cx, App& app) {
  auto& s = *state_.state();
  const size_t n = s.heights.size();
  // Items scrolled past are built only when their height is not known at this width.
  auto walk = [&](size_t ix) {
    return s.measured[ix] ? s.heights[ix] : height_of(build(ix, cx, app));
  };
  s.anchor = std::min(s.anchor, n - 1);
  float h = walk(s.anchor);
  // Scrolling up moves the anchor back until the offset is inside an item: from item 5 at -30,
  // with item 4 at 20 high and item 3 at 25, it goes to item 4 at -10, then item 3 at 15.
  while (s.offset < 0 && s.anchor > 0) {
    h = walk(--s.anchor);
    s.offset += h;
  }
  // Still negative means the first item was reached, so the view stops at the top.
  s.offset = std::max(s.offset, 0.f);
  // Scrolling down works the other way: an offset of 70 over items of 30 moves two items on and
  // leaves 10.
  while (s.offset >= h && s.anchor + 1 < n) {
    s.offset -= h;
    h = walk(++s.anchor);
  }
  s.offset = std::min(s.offset, h);
  float y = -s.offset;
  size_t i = s.anchor;
  for (; i < n && y < bounds.size.height; ++i) {
    Built& b = build(i, cx, app);
    b.top = y;
    b.placed = true;
    y += height_of(b);
  }
  // The end came into view with room under it: the view is at the bottom, and follows.
  if (i == n && y <= bounds.size.height + 0.5f) {
    s.following = true;
    place_following(bounds, cx, app);
  }
}

void List::prepaint(Bounds bounds, PaintContext& cx, App& app) {
  cx.push_element_id(id_);
  cx.record_element_bounds(id_, bounds);
  hitbox_ = cx.insert_hitbox(bounds, false);
  auto& s = *state_.state();
  const bool was_following = s.following;
  s.viewport = bounds;
  if (s.width != bounds.size.width) {
    // Another width wraps every item anew: what was measured is now a guess.
    s.width = bounds.size.width;
    std::fill(s.measured.begin(), s.measured.end(), false);
  }
  items_.clear();
  changed_ = false;
  s.placed.clear();
  if (s.heights.empty()) {
    s.anchor = 0;
    s.offset = 0;
    s.first = s.end = 0;
    cx.pop_element_id();
    return;
  }
  // The item goes to the top of the view, unless too little follows it to fill the view; then
  // place_from_anchor settles at the bottom instead.
  if (s.pending_item) {
    s.anchor = std::min(*s.pending_item, s.heights.size() - 1);
    s.offset = 0;
    s.following = false;
    s.pending_item.reset();
  }
  if (s.following) {
    place_following(bounds, cx, app);
  } else {
    place_from_anchor(bounds, cx, app);
  }
  // Only what shows is placed; items walked past on the way are dropped.
  std::erase_if(items_, [&](const Built& b) {
    return !b.element || !b.placed || b.top >= bounds.size.height || b.top + height_of(b) <= 0;
  });
  // Items were built in the order they were walked, which may run upwards; first and end need them
  // ascending.
  std::sort(items_.begin(), items_.end(),
            [](const Built& a, const Built& b) { return a.ix < b.ix; });
  s.first = items_.empty() ? 0 : items_.front().ix;
  s.end = items_.empty() ? 0 : items_.back().ix + 1;
  cx.push_clip(bounds, {});
  for (Built& b : items_) {
    const Point at{bounds.left(), bounds.top() + b.top};
    b.element.prepaint_at(at, cx, app);
    s.placed.push_back({b.ix, Bounds{at, {bounds.size.width, height_of(b)}}});
  }
  cx.pop_clip();
  // Whatever depends on following (a "to the end" button) draws again.
  if (s.following != was_following) cx.window().request_animation_frame();
  cx.pop_element_id();
}

void List::paint(Bounds bounds, PaintContext& cx, App& app) {
  cx.on_mouse_event([hb = hitbox_, state = state_, fn = on_scroll_, views = cx.recording_views()](
                        const MouseEvent& e, DispatchPhase p, Window& w, App& app) {
    auto* m = std::get_if<ScrollWheelEvent>(&e);
    if (!m || p != DispatchPhase::Bubble || !w.is_hovered(hb)) return;
    // The sign turns: a positive wheel delta moves towards the top, while offsets grow downwards.
    const float dy = -m->delta.pixels(w.line_height()).y;
    const ListState::Anchor at = state.anchor();
    // Nothing above the top, nothing below the end while it is followed.
    if (dy == 0 || (dy < 0 && at.item == 0 && at.offset <= 0) || (dy > 0 && state.following())) {
      return;
    }
    // The captured state is const inside the listener; the copy shares the same State, so the
    // change reaches the list.
    ListState(state).scroll_by(dy);
    w.redraw_views(views);
    w.stop_propagation();
    if (fn) fn(w, app);
  });
  cx.push_clip(bounds, {});
  for (Built& b : items_) b.element.paint(cx, app);
  cx.pop_clip();
}

}  // namespace gui
