// Elements: what a view's render returns each frame. Every element requests a layout
// node, then gets `prepaint(bounds)` (hitboxes, placement, element state) and
// `paint(bounds)` (primitives, listeners, the dispatch node). Custom elements implement
// the three phases themselves and may keep results for hit testing until the next frame.
//
// `div()` is the container with a CSS-like style builder and the listeners; `text` and
// `StyledText` draw text; `svg`, `img`, `canvas`, `uniform_list`, `deferred`, `anchored`
// and `with_animation` cover icons, images, custom painting, long lists, overlays,
// popups and animations. Child views are embedded as elements by their entity handle.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "gui/app.h"
#include "gui/layout.h"
#include "gui/scene.h"
#include "gui/style.h"
#include "gui/window.h"

namespace gui {

// An element's identity among its siblings: a name, a number, or both ("palette-row", 5).
struct ElementId {
  SharedString name;
  std::optional<int64_t> index;
  ElementId() = default;
  ElementId(const char* n) : name(n) {}
  ElementId(std::string n) : name(std::move(n)) {}
  ElementId(SharedString n) : name(std::move(n)) {}
  ElementId(int64_t i) : index(i) {}
  ElementId(int i) : index(i) {}
  ElementId(SharedString n, int64_t i) : name(std::move(n)), index(i) {}
  std::string to_string() const;
  uint64_t hash() const;
};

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

 private:
  static constexpr size_t kChunk = 64 * 1024;
  std::vector<std::unique_ptr<std::byte[]>> chunks_;
  std::vector<size_t> sizes_;
  size_t chunk_ = 0;
  size_t used_ = 0;
};
}  // namespace detail

class Element {
 public:
  virtual ~Element() = default;
  virtual LayoutId request_layout(Window& window, App& app) = 0;
  virtual void prepaint(Bounds bounds, Window& window, App& app) = 0;
  virtual void paint(Bounds bounds, Window& window, App& app) = 0;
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
  LayoutId request_layout(Window& window, App& app);
  // Places the element at its layout position inside a parent whose origin is given.
  void prepaint(Point parent_origin, Window& window, App& app);
  // Places the element with its top-left corner exactly at `origin`.
  void prepaint_at(Point origin, Window& window, App& app);
  void paint(Window& window, App& app);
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
      : entity_(view), id_(view.id()), render_([view](Window& w, App& app) {
          return view.update(app,
                             [&](V& v, Context<V>& cx) { return AnyElement(v.render(w, cx)); });
        }) {}
  EntityId id() const { return id_; }
  AnyElement render(Window& w, App& app) const { return render_(w, app); }
  explicit operator bool() const { return id_ != 0; }
  // Reuse the last element tree while the view was not notified and kept its bounds.
  AnyView cached() const {
    AnyView v = *this;
    v.cached_ = true;
    return v;
  }
  bool is_cached() const { return cached_; }

 private:
  AnyEntity entity_;
  EntityId id_ = 0;
  std::function<AnyElement(Window&, App&)> render_;
  bool cached_ = false;
};

class ViewElement : public Element {
 public:
  explicit ViewElement(AnyView view) : view_(std::move(view)) {}
  LayoutId request_layout(Window& window, App& app) override;
  void prepaint(Bounds bounds, Window& window, App& app) override;
  void paint(Bounds bounds, Window& window, App& app) override;

 private:
  AnyView view_;
  AnyElement child_;
};

template <class V>
AnyElement::AnyElement(const Entity<V>& view) : AnyElement(ViewElement(AnyView(view))) {}

// ---- style ----

// Everything an element draws with.
struct Style {
  LayoutStyle layout;
  std::optional<Hsla> background;
  Hsla border_color = transparent_black();
  Corners<Length> radii = Corners<Length>::all(px(0));
  std::vector<BoxShadow> shadows;
  float opacity = 1;
  bool visible = true;
  std::optional<CursorStyle> cursor;
  TextStyleRefinement text;
};

// The style builder shared by every styled element.
template <class D>
class Styled {
 public:
  Style& style() { return static_cast<D*>(this)->style_; }
  D&& self() { return static_cast<D&&>(*static_cast<D*>(this)); }
#define GUI_STYLE(name, body) \
  D&& name {                  \
    auto& s = style();        \
    body;                     \
    return self();            \
  }
  GUI_STYLE(flex(), s.layout.display = Display::Flex)
  GUI_STYLE(block(), s.layout.display = Display::Block)
  GUI_STYLE(hidden(), s.layout.display = Display::None)
  GUI_STYLE(flex_row(), s.layout.display = Display::Flex; s.layout.direction = FlexDirection::Row)
  GUI_STYLE(flex_col(), s.layout.display = Display::Flex;
            s.layout.direction = FlexDirection::Column)
  GUI_STYLE(flex_wrap(), s.layout.wrap = FlexWrap::Wrap)
  GUI_STYLE(flex_1(), s.layout.grow = 1; s.layout.shrink = 1; s.layout.basis = gui::relative(0))
  GUI_STYLE(flex_auto(), s.layout.grow = 1; s.layout.shrink = 1; s.layout.basis = Length())
  GUI_STYLE(flex_none(), s.layout.grow = 0; s.layout.shrink = 0)
  GUI_STYLE(flex_grow(float f = 1), s.layout.grow = f)
  GUI_STYLE(flex_shrink(float f = 1), s.layout.shrink = f)
  GUI_STYLE(flex_shrink_0(), s.layout.shrink = 0)
  GUI_STYLE(flex_basis(Length l), s.layout.basis = l)
  GUI_STYLE(items_start(), s.layout.align_items = Align::Start)
  GUI_STYLE(items_end(), s.layout.align_items = Align::End)
  GUI_STYLE(items_center(), s.layout.align_items = Align::Center)
  GUI_STYLE(items_baseline(), s.layout.align_items = Align::Baseline)
  GUI_STYLE(items_stretch(), s.layout.align_items = Align::Stretch)
  GUI_STYLE(self_start(), s.layout.align_self = Align::Start)
  GUI_STYLE(self_end(), s.layout.align_self = Align::End)
  GUI_STYLE(self_center(), s.layout.align_self = Align::Center)
  GUI_STYLE(self_stretch(), s.layout.align_self = Align::Stretch)
  GUI_STYLE(self_baseline(), s.layout.align_self = Align::Baseline)
  GUI_STYLE(justify_start(), s.layout.justify = Justify::Start)
  GUI_STYLE(justify_end(), s.layout.justify = Justify::End)
  GUI_STYLE(justify_center(), s.layout.justify = Justify::Center)
  GUI_STYLE(justify_between(), s.layout.justify = Justify::SpaceBetween)
  GUI_STYLE(justify_around(), s.layout.justify = Justify::SpaceAround)
  GUI_STYLE(justify_evenly(), s.layout.justify = Justify::SpaceEvenly)
  GUI_STYLE(gap(Length l), s.layout.gap_x = l; s.layout.gap_y = l)
  GUI_STYLE(gap_x(Length l), s.layout.gap_x = l)
  GUI_STYLE(gap_y(Length l), s.layout.gap_y = l)
  GUI_STYLE(p(Length l), s.layout.padding = Edges<Length>::all(l))
  GUI_STYLE(px(Length l), s.layout.padding.left = s.layout.padding.right = l)
  GUI_STYLE(py(Length l), s.layout.padding.top = s.layout.padding.bottom = l)
  GUI_STYLE(pt(Length l), s.layout.padding.top = l)
  GUI_STYLE(pr(Length l), s.layout.padding.right = l)
  GUI_STYLE(pb(Length l), s.layout.padding.bottom = l)
  GUI_STYLE(pl(Length l), s.layout.padding.left = l)
  GUI_STYLE(m(Length l), s.layout.margin = Edges<Length>::all(l))
  GUI_STYLE(mx(Length l), s.layout.margin.left = s.layout.margin.right = l)
  GUI_STYLE(my(Length l), s.layout.margin.top = s.layout.margin.bottom = l)
  GUI_STYLE(mt(Length l), s.layout.margin.top = l)
  GUI_STYLE(mr(Length l), s.layout.margin.right = l)
  GUI_STYLE(mb(Length l), s.layout.margin.bottom = l)
  GUI_STYLE(ml(Length l), s.layout.margin.left = l)
  GUI_STYLE(w(Length l), s.layout.width = l)
  GUI_STYLE(h(Length l), s.layout.height = l)
  GUI_STYLE(size(Length l), s.layout.width = s.layout.height = l)
  GUI_STYLE(min_w(Length l), s.layout.min_width = l)
  GUI_STYLE(min_h(Length l), s.layout.min_height = l)
  GUI_STYLE(max_w(Length l), s.layout.max_width = l)
  GUI_STYLE(max_h(Length l), s.layout.max_height = l)
  GUI_STYLE(w_full(), s.layout.width = gui::relative(1))
  GUI_STYLE(h_full(), s.layout.height = gui::relative(1))
  GUI_STYLE(size_full(), s.layout.width = s.layout.height = gui::relative(1))
  GUI_STYLE(relative(), s.layout.position = Position::Relative)
  GUI_STYLE(absolute(), s.layout.position = Position::Absolute)
  GUI_STYLE(top(Length l), s.layout.inset.top = l)
  GUI_STYLE(right(Length l), s.layout.inset.right = l)
  GUI_STYLE(bottom(Length l), s.layout.inset.bottom = l)
  GUI_STYLE(left(Length l), s.layout.inset.left = l)
  GUI_STYLE(inset(Length l), s.layout.inset = Edges<Length>::all(l))
  GUI_STYLE(overflow_hidden(), s.layout.overflow_x = s.layout.overflow_y = Overflow::Hidden)
  GUI_STYLE(overflow_x_hidden(), s.layout.overflow_x = Overflow::Hidden)
  GUI_STYLE(overflow_y_hidden(), s.layout.overflow_y = Overflow::Hidden)
  GUI_STYLE(overflow_scroll(), s.layout.overflow_x = s.layout.overflow_y = Overflow::Scroll)
  GUI_STYLE(overflow_x_scroll(), s.layout.overflow_x = Overflow::Scroll)
  GUI_STYLE(overflow_y_scroll(), s.layout.overflow_y = Overflow::Scroll)
  GUI_STYLE(invisible(), s.visible = false)
  GUI_STYLE(border(Length l), s.layout.border = Edges<Length>::all(l))
  GUI_STYLE(border_t(Length l), s.layout.border.top = l)
  GUI_STYLE(border_r(Length l), s.layout.border.right = l)
  GUI_STYLE(border_b(Length l), s.layout.border.bottom = l)
  GUI_STYLE(border_l(Length l), s.layout.border.left = l)
  GUI_STYLE(border_color(Hsla c), s.border_color = c)
  GUI_STYLE(rounded(Length l), s.radii = Corners<Length>::all(l))
  GUI_STYLE(rounded_tl(Length l), s.radii.top_left = l)
  GUI_STYLE(rounded_tr(Length l), s.radii.top_right = l)
  GUI_STYLE(rounded_br(Length l), s.radii.bottom_right = l)
  GUI_STYLE(rounded_bl(Length l), s.radii.bottom_left = l)
  GUI_STYLE(rounded_full(), s.radii = Corners<Length>::all(gui::px(9999)))
  GUI_STYLE(bg(Hsla c), s.background = c)
  GUI_STYLE(shadow(std::vector<BoxShadow> v), s.shadows = std::move(v))
  GUI_STYLE(opacity(float o), s.opacity = o)
  GUI_STYLE(cursor(CursorStyle c), s.cursor = c)
  GUI_STYLE(cursor_pointer(), s.cursor = CursorStyle::PointingHand)
  GUI_STYLE(cursor_text(), s.cursor = CursorStyle::IBeam)
  GUI_STYLE(text_color(Hsla c), s.text.color = c)
  GUI_STYLE(text_bg(Hsla c), s.text.background = c)
  GUI_STYLE(text_size(Length l), s.text.font_size = l)
  GUI_STYLE(font_family(SharedString f), s.text.font_family = std::move(f))
  GUI_STYLE(font_weight(float wgt), s.text.font_weight = wgt)
  GUI_STYLE(italic(), s.text.font_style = FontStyle::Italic)
  GUI_STYLE(line_height(Length l), s.text.line_height = l)
  GUI_STYLE(whitespace_nowrap(), s.text.white_space = WhiteSpace::Nowrap)
  GUI_STYLE(text_ellipsis(), s.text.ellipsis = true)
  GUI_STYLE(truncate(), s.text.white_space = WhiteSpace::Nowrap; s.text.ellipsis = true;
            s.layout.overflow_x = s.layout.overflow_y = Overflow::Hidden)
  GUI_STYLE(text_center(), s.text.align = TextAlign::Center)
  GUI_STYLE(text_right(), s.text.align = TextAlign::Right)
  GUI_STYLE(underline(UnderlineStyle u), s.text.underline = u)
  GUI_STYLE(line_through(), s.text.strikethrough = true)
#undef GUI_STYLE
  // Applies `fn(D&&)` when `cond` holds.
  template <class F>
  D&& when(bool cond, F&& fn) {
    if (cond) fn(self());
    return self();
  }
};

// Edits a copy of a style: the argument of hover, group_hover and drag_over.
class StyleRefinement : public Styled<StyleRefinement> {
 public:
  explicit StyleRefinement(Style& s) : style_(s) {}
  Style& style_;
};
using StyleFn = std::function<void(StyleRefinement&)>;

// ---- drag and drop ----

struct ActiveDrag {
  std::shared_ptr<const void> payload;
  std::type_index type = typeid(void);
  std::function<AnyElement(Window&, App&)> preview;
  Point cursor_offset;
  Point position;
};

template <class T>
struct DragMoveEvent {
  Point position;
  Bounds bounds;  // of the listening element
  const T& payload;
};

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
  // Scrolls so that child `ix` (uniform lists: item `ix`) is in view at the next frame.
  void scroll_to_item(size_t ix) { s_->pending_item = ix; }

  struct State {
    Point offset;
    Bounds viewport;
    Size content;
    std::vector<Bounds> children;
    std::optional<size_t> pending_item;
  };
  std::shared_ptr<State> state() const { return s_; }

 private:
  std::shared_ptr<State> s_;
};

// ---- div ----

class Div : public Element, public Styled<Div> {
 public:
  using MouseDownFn = std::function<void(const MouseDownEvent&, Window&, App&)>;
  using MouseUpFn = std::function<void(const MouseUpEvent&, Window&, App&)>;
  using MouseMoveFn = std::function<void(const MouseMoveEvent&, Window&, App&)>;
  using WheelFn = std::function<void(const ScrollWheelEvent&, Window&, App&)>;
  using ClickFn = std::function<void(const ClickEvent&, Window&, App&)>;
  using KeyFn = std::function<void(const KeyDownEvent&, Window&, App&)>;

  Div&& id(ElementId id) {
    id_ = std::move(id);
    return std::move(*this);
  }
  Div&& key_context(std::string_view ctx) {
    key_context_ = KeyContext::parse(ctx);
    return std::move(*this);
  }
  Div&& track_focus(const FocusHandle& h) {
    focus_ = h;
    return std::move(*this);
  }
  template <class E>
  Div&& child(E&& e) {
    children_.emplace_back(std::forward<E>(e));
    return std::move(*this);
  }
  Div&& children(std::vector<AnyElement> v) {
    for (auto& e : v) children_.push_back(std::move(e));
    return std::move(*this);
  }

  template <class A, class F>
  Div&& on_action(F fn) {  // fn(const A&, Window&, App&), bubble pass
    actions_.push_back({A::static_type_id(), DispatchPhase::Bubble,
                        [fn = std::move(fn)](const Action& a, Window& w, App& app) {
                          fn(static_cast<const A&>(a), w, app);
                        }});
    return std::move(*this);
  }
  template <class A, class F>
  Div&& capture_action(F fn) {
    actions_.push_back({A::static_type_id(), DispatchPhase::Capture,
                        [fn = std::move(fn)](const Action& a, Window& w, App& app) {
                          fn(static_cast<const A&>(a), w, app);
                        }});
    return std::move(*this);
  }
  // Runs on this element's dispatch node while it paints: a view that keeps its action
  // listeners in a table attaches them here.
  Div&& on_dispatch_node(std::function<void(DispatchTree&)> fn) {
    dispatch_fns_.push_back(std::move(fn));
    return std::move(*this);
  }
  Div&& on_key_down(KeyFn fn) {
    key_down_.push_back({DispatchPhase::Bubble, std::move(fn)});
    return std::move(*this);
  }
  Div&& capture_key_down(KeyFn fn) {
    key_down_.push_back({DispatchPhase::Capture, std::move(fn)});
    return std::move(*this);
  }
  Div&& on_modifiers_changed(std::function<void(const ModifiersChangedEvent&, Window&, App&)> fn) {
    modifiers_.push_back(std::move(fn));
    return std::move(*this);
  }
  // Bubble pass, while the pointer is over the element.
  Div&& on_mouse_down(MouseButton b, MouseDownFn fn) {
    mouse_down_.push_back({b, std::move(fn)});
    return std::move(*this);
  }
  // Capture pass, any button, while over the element.
  Div&& capture_any_mouse_down(MouseDownFn fn) {
    capture_down_.push_back(std::move(fn));
    return std::move(*this);
  }
  Div&& on_mouse_up(MouseButton b, MouseUpFn fn) {
    mouse_up_.push_back({b, std::move(fn)});
    return std::move(*this);
  }
  // Capture pass, when the press lands outside the element; the press goes on.
  Div&& on_mouse_down_out(MouseDownFn fn) {
    down_out_.push_back(std::move(fn));
    return std::move(*this);
  }
  Div&& on_mouse_up_out(MouseButton b, MouseUpFn fn) {
    up_out_.push_back({b, std::move(fn)});
    return std::move(*this);
  }
  Div&& on_mouse_move(MouseMoveFn fn) {
    mouse_move_.push_back(std::move(fn));
    return std::move(*this);
  }
  Div&& on_scroll_wheel(WheelFn fn) {
    wheel_.push_back(std::move(fn));
    return std::move(*this);
  }
  // A press and a release of the left button on this element (needs an id).
  Div&& on_click(ClickFn fn) {
    click_.push_back(std::move(fn));
    return std::move(*this);
  }
  Div&& on_hover(std::function<void(bool, Window&, App&)> fn) {
    hover_fn_.push_back(std::move(fn));
    return std::move(*this);
  }
  Div&& hover(StyleFn fn) {
    hover_style_ = std::move(fn);
    return std::move(*this);
  }
  Div&& group(SharedString name) {
    group_ = std::move(name);
    return std::move(*this);
  }
  Div&& group_hover(SharedString name, StyleFn fn) {
    group_hover_.push_back({std::move(name), std::move(fn)});
    return std::move(*this);
  }
  // Blocks hover, presses and the wheel for whatever lies beneath.
  Div&& occlude() {
    occlude_ = true;
    return std::move(*this);
  }
  Div&& tooltip(std::function<AnyElement(Window&, App&)> build) {
    tooltip_ = std::move(build);
    return std::move(*this);
  }
  Div&& track_scroll(const ScrollHandle& h) {
    scroll_ = h;
    return std::move(*this);
  }
  // Starts a drag of `payload` once the pointer moves with the left button held.
  template <class T>
  Div&& on_drag(T payload, std::function<AnyElement(const T&, Point, Window&, App&)> preview) {
    auto held = std::make_shared<const T>(std::move(payload));
    drag_ = std::make_shared<ActiveDrag>();
    drag_->payload = held;
    drag_->type = typeid(T);
    drag_->preview = [held, preview = std::move(preview)](Window& w, App& app) {
      return preview(*held, Point{}, w, app);
    };
    return std::move(*this);
  }
  template <class T>
  Div&& on_drag_move(std::function<void(const DragMoveEvent<T>&, Window&, App&)> fn) {
    drag_move_.push_back(
        {typeid(T),
         [fn = std::move(fn)](const ActiveDrag& d, Point p, Bounds b, Window& w, App& app) {
           fn(DragMoveEvent<T>{p, b, *static_cast<const T*>(d.payload.get())}, w, app);
         }});
    return std::move(*this);
  }
  template <class T>
  Div&& drag_over(StyleFn fn) {
    drag_over_.push_back({typeid(T), std::move(fn)});
    return std::move(*this);
  }
  Div&& can_drop(std::function<bool(const ActiveDrag&, Window&, App&)> pred) {
    can_drop_ = std::move(pred);
    return std::move(*this);
  }
  template <class T>
  Div&& on_drop(std::function<void(const T&, Window&, App&)> fn) {
    drop_.push_back({typeid(T), [fn = std::move(fn)](const ActiveDrag& d, Window& w, App& app) {
                       fn(*static_cast<const T*>(d.payload.get()), w, app);
                     }});
    return std::move(*this);
  }

  LayoutId request_layout(Window& window, App& app) override;
  void prepaint(Bounds bounds, Window& window, App& app) override;
  void paint(Bounds bounds, Window& window, App& app) override;

  Style style_;

 private:
  struct ActionEntry {
    ActionTypeId type;
    DispatchPhase phase;
    std::function<void(const Action&, Window&, App&)> fn;
  };
  template <class Fn>
  struct Typed {
    std::type_index type;
    Fn fn;
  };
  using DragFn = std::function<void(const ActiveDrag&, Point, Bounds, Window&, App&)>;
  using DropFn = std::function<void(const ActiveDrag&, Window&, App&)>;
  bool interactive() const;
  Style effective_style(Window& window, App& app) const;
  void register_mouse(Bounds bounds, Window& window);
  bool scrolls() const {
    return style_.layout.overflow_x == Overflow::Scroll ||
           style_.layout.overflow_y == Overflow::Scroll;
  }

  std::optional<ElementId> id_;
  std::optional<KeyContext> key_context_;
  FocusHandle focus_;
  std::vector<AnyElement> children_;
  std::vector<ActionEntry> actions_;
  std::vector<std::function<void(DispatchTree&)>> dispatch_fns_;
  std::vector<std::pair<DispatchPhase, KeyFn>> key_down_;
  std::vector<std::function<void(const ModifiersChangedEvent&, Window&, App&)>> modifiers_;
  std::vector<std::pair<MouseButton, MouseDownFn>> mouse_down_;
  std::vector<MouseDownFn> capture_down_;
  std::vector<std::pair<MouseButton, MouseUpFn>> mouse_up_;
  std::vector<MouseDownFn> down_out_;
  std::vector<std::pair<MouseButton, MouseUpFn>> up_out_;
  std::vector<MouseMoveFn> mouse_move_;
  std::vector<WheelFn> wheel_;
  std::vector<ClickFn> click_;
  std::vector<std::function<void(bool, Window&, App&)>> hover_fn_;
  StyleFn hover_style_;
  std::optional<SharedString> group_;
  std::vector<std::pair<SharedString, StyleFn>> group_hover_;
  bool occlude_ = false;
  std::function<AnyElement(Window&, App&)> tooltip_;
  std::optional<ScrollHandle> scroll_;
  std::shared_ptr<ActiveDrag> drag_;
  std::vector<Typed<DragFn>> drag_move_;
  std::vector<Typed<StyleFn>> drag_over_;
  std::function<bool(const ActiveDrag&, Window&, App&)> can_drop_;
  std::vector<Typed<DropFn>> drop_;
  // Filled by prepaint.
  uint64_t global_id_ = 0;
  HitboxId hitbox_ = 0;
  Point scroll_offset_;
};

Div div();

// ---- text ----

// Text with runs of style over byte ranges; plain text is one run of the inherited style.
class StyledText : public Element {
 public:
  explicit StyledText(SharedString text) : text_(std::move(text)) {}
  // Runs as (byte range, refinement of the inherited style), in order.
  struct Highlight {
    size_t start = 0, end = 0;
    TextStyleRefinement style;
  };
  StyledText&& with_highlights(std::vector<Highlight> h) {
    highlights_ = std::move(h);
    return std::move(*this);
  }
  StyledText&& with_runs(std::vector<TextRun> runs) {
    runs_ = std::move(runs);
    return std::move(*this);
  }
  LayoutId request_layout(Window& window, App& app) override;
  void prepaint(Bounds bounds, Window& window, App& app) override;
  void paint(Bounds bounds, Window& window, App& app) override;

 private:
  std::vector<TextRun> resolve_runs(const TextStyle& style) const;
  SharedString text_;
  std::vector<Highlight> highlights_;
  std::optional<std::vector<TextRun>> runs_;
  TextStyle style_;
  std::shared_ptr<std::vector<std::shared_ptr<const WrappedLine>>> lines_ =
      std::make_shared<std::vector<std::shared_ptr<const WrappedLine>>>();
  std::shared_ptr<const ShapedLine> truncated_;
};

inline StyledText text(SharedString t) {
  return StyledText(std::move(t));
}

// Texts cut at the end with "…" so that they fit `width`; used by single-line labels.
std::string truncate_to_width(TextSystem& ts, const std::string& text, float font_size,
                              const std::vector<TextRun>& runs, float width,
                              std::vector<TextRun>* cut_runs);

// ---- svg, img, canvas ----

struct Transformation {
  float rotation = 0;  // radians
  float scale = 1;
  static Transformation rotate(float radians) { return {radians, 1}; }
};

class Svg : public Element, public Styled<Svg> {
 public:
  // An embedded asset path (through the asset source), or a file on disk.
  Svg&& path(SharedString p) {
    path_ = std::move(p);
    return std::move(*this);
  }
  Svg&& external_path(std::string p) {
    file_ = std::move(p);
    return std::move(*this);
  }
  Svg&& with_transformation(Transformation t) {
    transform_ = t;
    return std::move(*this);
  }
  LayoutId request_layout(Window& window, App& app) override;
  void prepaint(Bounds, Window&, App&) override {}
  void paint(Bounds bounds, Window& window, App& app) override;
  Style style_;

 private:
  SharedString path_;
  std::string file_;
  Transformation transform_;
};
Svg svg();

enum class ObjectFit { Fill, Contain, Cover, ScaleDown, None };

// Where an image comes from: a file, encoded bytes, or decoded pixels.
struct ImageSource {
  std::string file;
  std::shared_ptr<const std::string> bytes;
  std::shared_ptr<const ImageData> pixels;
  static ImageSource from_file(std::string f) { return {std::move(f), nullptr, nullptr}; }
  static ImageSource from_bytes(std::string b) {
    return {{}, std::make_shared<const std::string>(std::move(b)), nullptr};
  }
  static ImageSource from_pixels(ImageData d) {
    return {{}, nullptr, std::make_shared<const ImageData>(std::move(d))};
  }
};

class Img : public Element, public Styled<Img> {
 public:
  explicit Img(ImageSource s) : source_(std::move(s)) {}
  Img&& object_fit(ObjectFit f) {
    fit_ = f;
    return std::move(*this);
  }
  // Drawn instead while the image is decoding or when it cannot be decoded.
  Img&& with_fallback(std::function<AnyElement()> f) {
    fallback_ = std::move(f);
    return std::move(*this);
  }
  LayoutId request_layout(Window& window, App& app) override;
  void prepaint(Bounds bounds, Window& window, App& app) override;
  void paint(Bounds bounds, Window& window, App& app) override;
  Style style_;

 private:
  ImageSource source_;
  ObjectFit fit_ = ObjectFit::Contain;
  std::function<AnyElement()> fallback_;
  std::shared_ptr<const ImageData> image_;
  AnyElement fallback_el_;
};
Img img(ImageSource source);
// Decodes an image through the platform; cached by source.
std::shared_ptr<const ImageData> decode_image(const ImageSource& source);
// Where `image` goes inside `bounds` for a fit.
Bounds fit_image(Size image, Bounds bounds, ObjectFit fit);

class Canvas : public Element, public Styled<Canvas> {
 public:
  using PrepaintFn = std::function<std::any(Bounds, Window&, App&)>;
  using PaintFn = std::function<void(Bounds, std::any&, Window&, App&)>;
  Canvas(PrepaintFn pre, PaintFn paint) : pre_(std::move(pre)), paint_(std::move(paint)) {}
  LayoutId request_layout(Window& window, App& app) override;
  void prepaint(Bounds bounds, Window& window, App& app) override {
    state_ = pre_(bounds, window, app);
  }
  void paint(Bounds bounds, Window& window, App& app) override {
    paint_(bounds, state_, window, app);
  }
  Style style_;

 private:
  PrepaintFn pre_;
  PaintFn paint_;
  std::any state_;
};
Canvas canvas(Canvas::PrepaintFn prepaint, Canvas::PaintFn paint);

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
  LayoutId request_layout(Window& window, App& app) override;
  void prepaint(Bounds bounds, Window& window, App& app) override;
  void paint(Bounds bounds, Window& window, App& app) override;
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

// ---- deferred and anchored ----

class Deferred : public Element {
 public:
  explicit Deferred(AnyElement child) : child_(std::move(child)) {}
  Deferred&& priority(int p) {
    priority_ = p;
    return std::move(*this);
  }
  LayoutId request_layout(Window& window, App& app) override;
  void prepaint(Bounds bounds, Window& window, App& app) override;
  void paint(Bounds, Window&, App&) override {}

 private:
  AnyElement child_;
  int priority_ = 0;
};
inline Deferred deferred(AnyElement child) {
  return Deferred(std::move(child));
}

enum class Corner { TopLeft, TopRight, BottomLeft, BottomRight };

// Places its child by a corner at a point and keeps it 8 px inside the window.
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
  LayoutId request_layout(Window& window, App& app) override;
  void prepaint(Bounds bounds, Window& window, App& app) override;
  void paint(Bounds bounds, Window& window, App& app) override;

 private:
  std::optional<Point> position_;
  Corner corner_ = Corner::TopLeft;
  AnyElement child_;
};
inline Anchored anchored() {
  return Anchored();
}
// The origin of a box of `size` anchored by `corner` at `at`, kept `margin` inside `window`.
Point anchored_origin(Point at, Corner corner, Size size, Size window, float margin = 8);

// ---- animation ----

struct Animation {
  Duration duration = milliseconds(170);
  bool repeat = false;
  std::function<float(float)> easing = [](float t) { return t; };
  Animation&& repeating() {
    repeat = true;
    return std::move(*this);
  }
  Animation&& with_easing(std::function<float(float)> e) {
    easing = std::move(e);
    return std::move(*this);
  }
};

float ease_out_quint(float t);
float ease_out_cubic(float t);
float ease_in_out_quad(float t);

// The linear progress (0 to 1) of the animation `id` in this frame; starts it on its first
// frame and asks for frames while it runs.
float animation_progress(Window& window, ElementId id, const Animation& animation);

template <class E>
class AnimationElement : public Element {
 public:
  AnimationElement(E element, ElementId id, Animation a, std::function<E(E, float)> step)
      : element_(std::move(element)),
        id_(std::move(id)),
        anim_(std::move(a)),
        step_(std::move(step)) {}
  LayoutId request_layout(Window& window, App& app) override {
    float t = animation_progress(window, id_, anim_);
    child_ = AnyElement(step_(std::move(element_), anim_.easing(t)));
    return child_.request_layout(window, app);
  }
  void prepaint(Bounds bounds, Window& window, App& app) override {
    child_.prepaint_at(bounds.origin, window, app);
  }
  void paint(Bounds, Window& window, App& app) override { child_.paint(window, app); }

 private:
  E element_;
  ElementId id_;
  Animation anim_;
  std::function<E(E, float)> step_;
  AnyElement child_;
};

template <class E>
AnimationElement<E> with_animation(E element, ElementId id, Animation a,
                                   std::function<E(E, float)> step) {
  return AnimationElement<E>(std::move(element), std::move(id), std::move(a), std::move(step));
}

}  // namespace gui
