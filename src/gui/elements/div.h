// `div()`: the container with the style builder, children, key context, focus, action,
// key and mouse listeners, hover and group styles, tooltips, scrolling and drag and drop.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <vector>

#include "gui/any_element.h"
#include "gui/drag.h"
#include "gui/elements/scroll.h"
#include "gui/styled.h"

namespace gui {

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
  // Drawn and hit over whatever its ancestors clip away, as a popup that opens beside
  // the clipped menu holding it.
  Div&& unclipped() {
    unclipped_ = true;
    return std::move(*this);
  }
  // Fades in and out as `f` says, composited as one group: the window plays the fade at
  // each present, without a frame drawn for it.
  Div&& fade(LayerFade f) {
    fade_ = f;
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
  // Focus-in and focus-out of the element's tracked handle (track_focus): the focus
  // path came to include the element, or stopped including it.
  Div&& on_focus_in(FocusListener fn) {
    focus_in_.push_back(std::move(fn));
    return std::move(*this);
  }
  Div&& on_focus_out(FocusListener fn) {
    focus_out_.push_back(std::move(fn));
    return std::move(*this);
  }
  // A left press on this element may start a gesture that gets every move and the
  // release, wherever the pointer goes (gui/drag.h); `start` gets the press and the
  // element's bounds and returns none to let the press go on as usual.
  using GestureStartFn =
      std::function<std::optional<PointerGesture>(const MouseDownEvent&, Bounds, Window&, App&)>;
  Div&& on_drag_gesture(GestureStartFn start) {
    gesture_ = std::move(start);
    return std::move(*this);
  }
  // Starts a drag of `payload` once the pointer moves with the left button held. The
  // preview gets the grab offset: where the element was pressed, from its corner.
  template <class T>
  Div&& on_drag(T payload, std::function<AnyElement(const T&, Point, Window&, App&)> preview) {
    auto held = std::make_shared<const T>(std::move(payload));
    return on_drag_start<T>([held](Point, Window&, App&) { return *held; }, std::move(preview));
  }
  // As `on_drag`, with the payload made when the drag starts, from the grab offset.
  template <class T>
  Div&& on_drag_start(std::function<T(Point, Window&, App&)> make,
                      std::function<AnyElement(const T&, Point, Window&, App&)> preview) {
    drag_ = std::make_shared<ActiveDrag>();
    drag_->type = typeid(T);
    drag_->start = [make = std::move(make), preview = std::move(preview)](ActiveDrag& d, Window& w,
                                                                          App& app) {
      auto held = std::make_shared<const T>(make(d.cursor_offset, w, app));
      d.payload = held;
      d.preview = [held, preview, grab = d.cursor_offset](Window& w, App& app) {
        return preview(*held, grab, w, app);
      };
    };
    return std::move(*this);
  }
  // Hears the end of a drag this element started: dropped on a target or not.
  Div&& on_drag_end(std::function<void(bool dropped, Window&, App&)> fn) {
    drag_end_ = std::move(fn);
    return std::move(*this);
  }
  // A drag of T that was over this element is no longer (needs an id).
  template <class T>
  Div&& on_drag_leave(std::function<void(const T&, Window&, App&)> fn) {
    drag_leave_.push_back(
        {typeid(T), [fn = std::move(fn)](const void* payload, Window& w, App& app) {
           fn(*static_cast<const T*>(payload), w, app);
         }});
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

  LayoutId request_layout(PaintContext& cx, App& app) override;
  void prepaint(Bounds bounds, PaintContext& cx, App& app) override;
  void paint(Bounds bounds, PaintContext& cx, App& app) override;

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
  Style effective_style(PaintContext& cx, App& app) const;
  // The mouse listeners of this frame, by kind.
  void register_mouse(Bounds bounds, PaintContext& cx);
  void register_buttons(PaintContext& cx);
  void register_pointer(PaintContext& cx);
  void register_drag_and_drop(Bounds bounds, PaintContext& cx);
  void register_gesture(Bounds bounds, PaintContext& cx);
  void register_focus_events(PaintContext& cx);
  void register_scroll(PaintContext& cx);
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
  bool unclipped_ = false;
  std::optional<LayerFade> fade_;
  std::function<AnyElement(Window&, App&)> tooltip_;
  std::optional<ScrollHandle> scroll_;
  std::shared_ptr<ActiveDrag> drag_;
  std::function<void(bool, Window&, App&)> drag_end_;
  std::vector<Typed<std::function<void(const void*, Window&, App&)>>> drag_leave_;
  GestureStartFn gesture_;
  std::vector<FocusListener> focus_in_;
  std::vector<FocusListener> focus_out_;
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

}  // namespace gui
