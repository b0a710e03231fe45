/*
 * Draws a slider and turns pointer input on it into stepped values for the owner. The Drag kept
 * under the element's id is shared by the tree builder, the press listener and the captured
 * gesture, so a drag outlives the redraws it causes. Each frame lays out the tree from that state,
 * records the strip's bounds in prepaint and registers the listener in paint. A press then
 * captures the pointer, moves report changed values, and the release ends the drag with a
 * persistent report.
 */
#include "ui/slider.h"

#include <algorithm>
#include <cmath>

#include <memory>

#include "core/fatal.h"
#include "ui/theme.h"

namespace ui::slider {
namespace {

// Builds the slider's tree at layout time from the drag state the window keeps under
// the slider's id, so the state survives redraws and goes when the slider is not drawn.
class SliderElement : public gui::Element {
 public:
  using Build = std::function<gui::AnyElement(std::shared_ptr<Drag>)>;
  SliderElement(std::string id, Build build) : id_(std::move(id)), build_(std::move(build)) {}
  gui::LayoutId request_layout(gui::PaintContext& cx, gui::App& app) override {
    // The id is on the stack only while the state is looked up; it is popped before the child is
    // built, so the child's own ids do not nest under it.
    cx.push_element_id(gui::ElementId(id_));
    auto drag = cx.element_state<Drag>(cx.global_element_id());
    cx.pop_element_id();
    child_ = build_(std::move(drag));
    return child_.request_layout(cx, app);
  }
  void prepaint(gui::Bounds bounds, gui::PaintContext& cx, gui::App& app) override {
    child_.prepaint_at(bounds.origin, cx, app);
  }
  void paint(gui::Bounds, gui::PaintContext& cx, gui::App& app) override { child_.paint(cx, app); }

 private:
  std::string id_;
  Build build_;
  gui::AnyElement child_;
};

// A press on the strip (its edges included) reports its value, then the gesture follows
// the pointer anywhere until the release, which reports the final value.
gui::PointerGesture drag_knob(std::shared_ptr<Drag> drag, gui::Bounds strip, SliderRange range,
                              ChangeFn on_change, const gui::MouseDownEvent& down, gui::Window& w,
                              gui::App& app) {
  // The strip is held by copy, so the whole gesture measures against the bounds at the press, even
  // if a redraw moves the strip. Only x counts.
  auto value = [strip, range](gui::Point p) {
    return value_at(p.x, strip.left(), strip.size.width, range);
  };
  // An empty report neither calls the owner nor redraws. Otherwise the owner hears the value
  // first, then the window is refreshed.
  auto report = [on_change](std::optional<Report> r, gui::Window& w, gui::App& app) {
    if (!r) return;
    on_change(r->value, r->persist, w, app);
    w.refresh();
  };
  report(drag->press(value(down.position)), w, app);
  gui::PointerGesture g;
  g.cursor = gui::CursorStyle::PointingHand;
  g.on_move = [drag, value, report](const gui::MouseMoveEvent& m, gui::Window& w, gui::App& app) {
    report(drag->move(value(m.position), true), w, app);
  };
  // The final value is the last one held; the position of the release event is not read.
  g.on_release = [drag, report](const gui::MouseUpEvent&, gui::Window& w, gui::App& app) {
    report(drag->release(), w, app);
  };
  return g;
}

// The press listener of one slider for this frame.
void listen(gui::PaintContext& cx, std::shared_ptr<Drag> drag, std::shared_ptr<gui::Bounds> strip,
            SliderRange range, ChangeFn on_change) {
  cx.on_mouse_event([drag, strip, range, on_change](const gui::MouseEvent& event,
                                                    gui::DispatchPhase phase, gui::Window& w,
                                                    gui::App& app) {
    const auto* down = std::get_if<gui::MouseDownEvent>(&event);
    if (!down || phase != gui::DispatchPhase::Bubble || down->button != gui::MouseButton::Left) {
      return;
    }
    const gui::Point p = down->position;
    // The bounds are read when the event arrives, through the pointer that prepaint filled.
    if (p.x < strip->left() || p.x > strip->right() || p.y < strip->top() ||
        p.y > strip->bottom()) {
      return;
    }
    // drag_knob runs before the capture, as its argument, so the owner has the first value by the
    // time the pointer is captured.
    w.capture_pointer(drag_knob(drag, *strip, range, on_change, *down, w, app));
  });
}

}  // namespace

float fraction(float shown, const SliderRange& range) {
  // An empty range would divide by zero, so its knob stays at the left end.
  if (range.maximum <= range.minimum) return 0;
  return std::clamp((shown - range.minimum) / (range.maximum - range.minimum), 0.0f, 1.0f);
}

float value_at(float x, float left, float width, const SliderRange& range) {
  core::expect(range.minimum <= range.maximum, "a slider's minimum lies above its maximum");
  // Positions beyond the strip count as its ends, which lets a drag go on outside it.
  const float t = std::clamp((x - left) / std::max(width, 1.0f), 0.0f, 1.0f);
  const float raw = (range.maximum - range.minimum) * t + range.minimum;
  // Steps count from the minimum, not from zero. For 10 to 20 by 2, a strip at 100 that is 200
  // wide and x = 150, t is 0.25 and raw 12.5; 1.25 steps round to 1, giving 12.
  const float steps = std::round((raw - range.minimum) / range.step);
  // Rounding can pass the end: for 0 to 10 by 4, the right edge gives 2.5 steps, rounded to 3, and
  // 12 is cut to 10.
  return std::clamp(steps * range.step + range.minimum, range.minimum, range.maximum);
}

Report Drag::press(float value) {
  value_ = value;
  return {value, false};
}

std::optional<Report> Drag::move(float value, bool button_held) {
  if (!value_) return std::nullopt;
  // The new value is dropped here: holding 3, a move to 5 without the button reports 3 as final.
  if (!button_held) return release();
  if (value == *value_) return std::nullopt;
  value_ = value;
  return Report{value, false};
}

std::optional<Report> Drag::release() {
  if (!value_) return std::nullopt;
  const float last = *value_;
  // Clearing the state makes a second release return nothing, so a drag has one final report.
  value_.reset();
  return Report{last, true};
}

gui::AnyElement slider(std::string id, float value, SliderRange range, FormatFn format,
                       ChangeFn on_change) {
  return SliderElement(id, [id, value, range, format, on_change](std::shared_ptr<Drag> drag) {
    const bool held = drag->active();
    // While held, the drag's value wins over the owner's, so the knob and label follow the pointer
    // whatever `value` the owner passes.
    const float shown = drag->value().value_or(value);
    const float f = fraction(shown, range);
    // Fresh for each build: the canvas's first callback fills it and the listener from the second
    // reads it. The layer covers the strip, so its bounds are the strip's.
    auto strip_bounds = std::make_shared<gui::Bounds>();
    gui::Canvas layer = gui::canvas(
        [strip_bounds](gui::Bounds bounds, gui::PaintContext&, gui::App&) {
          *strip_bounds = bounds;
          return std::any();
        },
        [drag, strip_bounds, range, on_change](gui::Bounds, std::any&, gui::PaintContext& cx,
                                               gui::App&) {
          listen(cx, drag, strip_bounds, range, on_change);
        });
    layer.absolute().left(gui::px(0)).top(gui::px(0)).size_full();
    // The knob grows while held but stays centred: its top offsets below are (1.25 - 1) / 2 =
    // 0.125 and (1.25 - 0.875) / 2 = 0.1875. The negative margin of half its size centres it on
    // the fraction.
    const float knob = held ? 1.0f : 0.875f;
    gui::Div strip = gui::div()
                         .id(gui::ElementId(id))
                         .relative()
                         .flex_grow()
                         .flex_shrink()
                         .flex_basis(gui::relative(0))
                         .min_w(gui::px(0))
                         .h(gui::rems(1.25f))
                         .cursor_pointer()
                         .child(std::move(layer))
                         .child(gui::div()
                                    .absolute()
                                    .left(gui::px(0))
                                    .right(gui::px(0))
                                    .top(gui::rems(0.5f))
                                    .h(gui::rems(0.25f))
                                    .rounded_full()
                                    .bg(ui::theme::wash_bright)
                                    .child(gui::div()
                                               .h(gui::relative(1))
                                               .w(gui::relative(f))
                                               .rounded_full()
                                               .bg(gui::rgb(ui::theme::accent))))
                         .child(gui::div()
                                    .absolute()
                                    .top(gui::rems(held ? 0.125f : 0.1875f))
                                    .left(gui::relative(f))
                                    .ml(gui::rems(-knob / 2))
                                    .size(gui::rems(knob))
                                    .rounded_full()
                                    .bg(gui::rgb(ui::theme::knob))
                                    .border(gui::px(1))
                                    .border_color(ui::theme::shade_edge)
                                    .shadow({gui::BoxShadow{ui::theme::shade, {0, 1}, 3, 0},
                                             gui::BoxShadow{ui::theme::shade, {0, 1}, 2, -1}}));
    // The label's fixed width keeps the strip from resizing as the printed value gets longer or
    // shorter.
    return gui::AnyElement(
        gui::div()
            .flex()
            .flex_row()
            .items_center()
            .gap(gui::rems(0.75f))
            .child(std::move(strip))
            .child(gui::div()
                       .flex_none()
                       .w(gui::rems(3))
                       .flex()
                       .justify_end()
                       .text_size(gui::rems(0.75f))
                       .text_color(gui::rgb(held ? ui::theme::text : ui::theme::text_secondary))
                       .child(gui::text(format(shown)))));
  });
}

}  // namespace ui::slider
