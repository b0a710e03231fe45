// The element protocol: an element requests a layout node, then gets `prepaint(bounds)`
// (hitboxes, placement, element state) and `paint(bounds)` (primitives, listeners, the
// dispatch node), each through the frame's paint context. `AnyElement` owns an element of
// any kind in the frame arena; `AnyView` and `ViewElement` embed a child view.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/app.h"
#include "gui/layout.h"
#include "gui/paint_context.h"
#include "gui/style.h"

namespace gui {

namespace detail {
// Storage for the elements of one frame: handed out in order and reclaimed whole when
// the next frame starts. Outside a frame elements live on the heap.
class FrameArena {
 public:
  static FrameArena* current();
  static void set_current(FrameArena* arena);
  void* allocate(size_t size, size_t align);
  void reset();
  size_t chunk_count() const { return chunks_.size(); }
  size_t reserved_bytes() const;
  // Lets go of the chunks past those the last frame used.
  void release_spare();

 private:
  static constexpr size_t kChunk = 64 * 1024;
  std::vector<std::unique_ptr<std::byte[]>> chunks_;
  std::vector<size_t> sizes_;
  size_t chunk_ = 0;
  size_t used_ = 0;
};
}  // namespace detail

// One kind of element: its layout request, prepaint and paint.
class Element {
 public:
  virtual ~Element() = default;
  virtual LayoutId request_layout(PaintContext& cx, App& app) = 0;
  virtual void prepaint(Bounds bounds, PaintContext& cx, App& app) = 0;
  virtual void paint(Bounds bounds, PaintContext& cx, App& app) = 0;
};

// An owned element of any kind, with its layout node and bounds of this frame.
class AnyElement {
 public:
  AnyElement() = default;
  template <class E>
  requires std::is_base_of_v<Element, std::decay_t<E>> AnyElement(E&& e) {
    using D = std::decay_t<E>;
    if (auto* arena = detail::FrameArena::current()) {
      el_ = new (arena->allocate(sizeof(D), alignof(D))) D(std::forward<E>(e));
      in_arena_ = true;
    } else {
      el_ = new D(std::forward<E>(e));
    }
  }
  AnyElement(const char* text);
  AnyElement(std::string text);
  AnyElement(SharedString text);
  template <class V>
  AnyElement(const Entity<V>& view);
  AnyElement(AnyElement&& o) noexcept
      : el_(std::exchange(o.el_, nullptr)),
        in_arena_(o.in_arena_),
        layout_(o.layout_),
        bounds_(o.bounds_) {}
  AnyElement& operator=(AnyElement&& o) noexcept {
    if (this != &o) {
      release();
      el_ = std::exchange(o.el_, nullptr);
      in_arena_ = o.in_arena_;
      layout_ = o.layout_;
      bounds_ = o.bounds_;
    }
    return *this;
  }
  ~AnyElement() { release(); }

  explicit operator bool() const { return el_ != nullptr; }
  LayoutId request_layout(PaintContext& cx, App& app);
  // Places the element at its layout position inside a parent whose origin is given.
  void prepaint(Point parent_origin, PaintContext& cx, App& app);
  // Places the element with its top-left corner exactly at `origin`.
  void prepaint_at(Point origin, PaintContext& cx, App& app);
  void paint(PaintContext& cx, App& app);
  LayoutId layout_id() const { return layout_; }
  Bounds bounds() const { return bounds_; }
  Element* get() { return el_; }

 private:
  void release() {
    if (!el_) return;
    if (in_arena_) {
      el_->~Element();
    } else {
      delete el_;
    }
    el_ = nullptr;
  }
  Element* el_ = nullptr;
  bool in_arena_ = false;
  LayoutId layout_ = 0;
  Bounds bounds_;
};

// A type-erased view: an entity whose T has `AnyElement render(Window&, Context<T>&)`.
class AnyView {
 public:
  AnyView() = default;
  template <class V>
  AnyView(const Entity<V>& view)
      : entity_(view),
        id_(view.id()),
        render_([view](Window& w, App& app) {
          return view.update(app,
                             [&](V& v, Context<V>& cx) { return AnyElement(v.render(w, cx)); });
        }),
        upgrade_([weak = view.downgrade()]() -> std::optional<AnyView> {
          if (auto strong = weak.upgrade()) return AnyView(*strong);
          return std::nullopt;
        }) {}
  EntityId id() const { return id_; }
  // The view again while it lives, without keeping it alive meanwhile.
  const std::function<std::optional<AnyView>()>& weak_upgrade() const { return upgrade_; }
  AnyElement render(Window& w, App& app) const { return render_(w, app); }
  explicit operator bool() const { return id_ != 0; }
  // Replays the last subtree while no entity it drew was notified and its bounds held.
  // The view is laid out by `style` (the whole parent by default) without rendering.
  AnyView cached(LayoutStyle style = full_size()) const {
    AnyView v = *this;
    v.cache_style_ = std::move(style);
    return v;
  }
  bool is_cached() const { return cache_style_.has_value(); }
  const std::optional<LayoutStyle>& cache_style() const { return cache_style_; }

 private:
  AnyEntity entity_;
  EntityId id_ = 0;
  std::function<AnyElement(Window&, App&)> render_;
  std::function<std::optional<AnyView>()> upgrade_;
  std::optional<LayoutStyle> cache_style_;
  static LayoutStyle full_size() {
    LayoutStyle s;
    s.width = relative(1);
    s.height = relative(1);
    return s;
  }
};

// A child view in the element tree; a cached view renders only when it must.
class ViewElement : public Element {
 public:
  explicit ViewElement(AnyView view) : view_(std::move(view)) {}
  // A cached view drawn where another view's replay puts it, in the text style it
  // inherited there.
  ViewElement(AnyView view, TextStyle inherited)
      : view_(std::move(view)), inherited_(std::move(inherited)) {}
  LayoutId request_layout(PaintContext& cx, App& app) override;
  void prepaint(Bounds bounds, PaintContext& cx, App& app) override;
  void paint(Bounds bounds, PaintContext& cx, App& app) override;

 private:
  void render_cached(Bounds bounds, PaintContext& cx, App& app);
  AnyView view_;
  AnyElement child_;
  bool replayed_ = false;
  TextStyle inherited_;
};

template <class V>
AnyElement::AnyElement(const Entity<V>& view) : AnyElement(ViewElement(AnyView(view))) {}

}  // namespace gui
