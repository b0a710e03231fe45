/*
 * Holds the arena for frame storage, the text and hash of element ids, and the wrappers that take
 * an element through layout, prepaint and paint. AnyElement keeps the layout id from the first
 * phase and the bounds from the second, so the phases must run in that order. ViewElement renders
 * an uncached view during layout; a cached one is laid out by its own style and then, in prepaint,
 * either rendered or replayed from its record.
 */
#include "gui/any_element.h"

#include <algorithm>

#include "gui/elements/text.h"

namespace gui {

// ---- frame storage ----

namespace detail {

namespace {
// One pointer per thread, so an arena set on one thread is not seen by another.
thread_local FrameArena* t_arena = nullptr;
}

FrameArena* FrameArena::current() {
  return t_arena;
}

void FrameArena::set_current(FrameArena* arena) {
  t_arena = arena;
}

void* FrameArena::allocate(size_t size, size_t align) {
  for (;;) {
    if (chunk_ < chunks_.size()) {
      // Rounds the offset up to a multiple of align: with 13 bytes used and an align of 8, the
      // block starts at 16.
      size_t at = (used_ + align - 1) / align * align;
      if (at + size <= sizes_[chunk_]) {
        used_ = at + size;
        return chunks_[chunk_].get() + at;
      }
      // The rest of this chunk is given up for the frame, and the search goes on in the next kept
      // chunk before a new one is added.
      ++chunk_;
      used_ = 0;
      continue;
    }
    // A request larger than kChunk gets a chunk of its own size, so the next pass of the loop is
    // sure to fit it at offset 0.
    size_t bytes = std::max(kChunk, size + align);
    chunks_.push_back(std::make_unique<std::byte[]>(bytes));
    sizes_.push_back(bytes);
    chunk_ = chunks_.size() - 1;
    used_ = 0;
  }
}

void FrameArena::reset() {
  // The chunks stay allocated for reuse and no destructors run here; blocks handed out before will
  // be overwritten.
  chunk_ = 0;
  used_ = 0;
}

size_t FrameArena::reserved_bytes() const {
  size_t bytes = 0;
  for (size_t size : sizes_) bytes += size;
  return bytes;
}

void FrameArena::release_spare() {
  // Keeps the chunks up to the one in use: with chunk_ at 1 and five chunks, two stay.
  const size_t kept = std::min(chunks_.size(), chunk_ + 1);
  chunks_.resize(kept);
  sizes_.resize(kept);
}

}  // namespace detail

// ---- ids ----

std::string ElementId::to_string() const {
  // The name "row" with index 3 gives "row-3"; an index without a name gives "3".
  if (index && !name.empty_text()) return name.str() + "-" + std::to_string(*index);
  if (index) return std::to_string(*index);
  return name.str();
}

uint64_t ElementId::hash() const {
  uint64_t h = std::hash<std::string_view>()(name.view());
  // The + 1 keeps index 0 apart from no index where std::hash maps 0 to 0.
  if (index) h ^= std::hash<int64_t>()(*index) * 0x9e3779b97f4a7c15ull + 1;
  return h;
}

// ---- any element ----

AnyElement::AnyElement(const char* t) : AnyElement(StyledText(t)) {}
AnyElement::AnyElement(std::string t) : AnyElement(StyledText(std::move(t))) {}
AnyElement::AnyElement(SharedString t) : AnyElement(StyledText(std::move(t))) {}

LayoutId AnyElement::request_layout(PaintContext& cx, App& app) {
  layout_ = el_->request_layout(cx, app);
  return layout_;
}

void AnyElement::prepaint(Point parent_origin, PaintContext& cx, App& app) {
  // The engine's position is relative to the parent, while prepaint_at takes only the size from it
  // and places the element itself.
  bounds_ = cx.layout_engine().bounds(layout_).offset(parent_origin);
  el_->prepaint(bounds_, cx, app);
}

void AnyElement::prepaint_at(Point origin, PaintContext& cx, App& app) {
  bounds_ = {origin, cx.layout_engine().bounds(layout_).size};
  el_->prepaint(bounds_, cx, app);
}

void AnyElement::paint(PaintContext& cx, App& app) {
  el_->paint(bounds_, cx, app);
}

// ---- views ----

LayoutId ViewElement::request_layout(PaintContext& cx, App& app) {
  if (view_.is_cached()) {
    // Laid out by its own style; it renders, if it must, once its bounds are known.
    inherited_ = cx.text_style();
    return cx.layout_engine().add(*view_.cache_style());
  }
  cx.window().note_rendered(view_.id());
  child_ = view_.render(cx.window(), app);
  return child_.request_layout(cx, app);
}

void ViewElement::prepaint(Bounds bounds, PaintContext& cx, App& app) {
  if (!view_.is_cached()) {
    child_.prepaint_at(bounds.origin, cx, app);
    return;
  }
  using Phase = PaintContext::Phase;
  cx.enter_cached_view(view_, Phase::Prepaint, bounds, inherited_);
  // Decided once here and read again by paint, so both phases replay or both record.
  replayed_ = cx.view_cache_valid(view_.id(), bounds);
  if (replayed_) {
    cx.replay_view(view_.id(), Phase::Prepaint);
  } else {
    cx.begin_view_record(view_.id(), Phase::Prepaint, bounds);
    render_cached(bounds, cx, app);
    cx.end_view_record(view_.id(), Phase::Prepaint);
  }
  cx.leave_cached_view(Phase::Prepaint);
}

void ViewElement::render_cached(Bounds bounds, PaintContext& cx, App& app) {
  cx.window().note_rendered(view_.id());
  cx.window().note_view_render(view_.id());
  cx.restore_text_style(inherited_);
  child_ = view_.render(cx.window(), app);
  LayoutId id = child_.request_layout(cx, app);
  // The child is laid out to the bounds this view was given, so its content cannot change the
  // view's size.
  cx.layout_engine().compute_sized(id, bounds.size.width, bounds.size.height, bounds.size);
  child_.prepaint_at(bounds.origin, cx, app);
  cx.pop_text_style();
}

void ViewElement::paint(Bounds bounds, PaintContext& cx, App& app) {
  if (!view_.is_cached()) {
    child_.paint(cx, app);
    return;
  }
  using Phase = PaintContext::Phase;
  cx.enter_cached_view(view_, Phase::Paint, bounds, inherited_);
  if (replayed_) {
    cx.replay_view(view_.id(), Phase::Paint);
  } else {
    cx.begin_view_record(view_.id(), Phase::Paint, bounds);
    // The text style saved at layout is put back around the child, as in render_cached, and popped
    // before the record ends.
    cx.restore_text_style(inherited_);
    child_.paint(cx, app);
    cx.pop_text_style();
    cx.end_view_record(view_.id(), Phase::Paint);
  }
  cx.leave_cached_view(Phase::Paint);
}

}  // namespace gui
