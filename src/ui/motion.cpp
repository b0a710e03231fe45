/*
 * Turns animation progress into numbers and applies them to elements. Small functions compute a
 * frame (opacity, offset, height or angle) from progress, the step functions put that frame on an
 * element, and the wrappers hand such steps to the GUI layer's animations. The one state kept
 * between calls is a per-thread memory of chevrons, which decides whether a chevron turns or
 * stands still.
 */
#include "ui/motion.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <unordered_map>

#include "gui/check.h"
#include "ui/icon.h"

namespace ui::motion {
namespace {

// The open state each chevron was last drawn with, and whether it has turned since.
struct ChevronMemory {
  bool open = false;
  bool animating = false;
};

// A full turn in radians.
constexpr float kTurn = 2 * std::numbers::pi_v<float>;

gui::Animation quint(int ms) {
  gui::Animation a;
  a.duration = gui::milliseconds(ms);
  a.easing = ease_out_quint;
  return a;
}

}  // namespace

// The clamp matters because the raw quintic leaves the range outside 0 to 1: at t = 2 it gives 2.
float ease_out_quint_clamped(float t) {
  return ease_out_quint(std::clamp(t, 0.0f, 1.0f));
}

float eased_since(Curve curve, gui::Instant start, gui::Duration span, gui::Instant now) {
  return curve(gui::progress(start, span, now));
}

float eased_since(Curve curve, gui::Instant start, double seconds, gui::Instant now) {
  const double t = std::chrono::duration<double>(now - start).count() / seconds;
  return curve(static_cast<float>(std::clamp(t, 0.0, 1.0)));
}

// Entry and exit are computed separately and the smaller opacity wins, so between them both are 1
// and the notice holds. The exit starts at a = 0.890625; halfway through it the opacity is still
// about 0.97, with most of the drop at the very end. Only the entry moves the notice.
NoticeFrame notice_frame(float a) {
  // 170 ms in and 350 ms out, as fractions of 3.2 s.
  constexpr float kIn = 0.053125f;
  constexpr float kOut = 0.109375f;
  const float in = ease_out_quint_clamped(a / kIn);
  const float out = ease_out_quint_clamped((1 - a) / kOut);
  return {std::isnan(out) ? in : std::min(in, out), 4 * (1 - in)};
}

// A closing fold still returns a frame at p = 1, with zero height and opacity, so the group stays
// shut. Closing from a height of 200 at p = 0.25 gives height 150 and opacity 0.75.
std::optional<FoldFrame> fold_frame(float p, float full_height, bool opening) {
  if (opening && p >= 1) return std::nullopt;
  const float q = opening ? p : 1 - p;
  return FoldFrame{full_height * q, q};
}

ChevronMotion chevron_motion(std::string_view key, bool open) {
  thread_local std::unordered_map<std::string, ChevronMemory> memory;
  auto [it, first] = memory.try_emplace(std::string(key));
  // The first draw of a key never animates. Once a key has changed state `animating` stays set, so
  // later draws return the same id and do not cut the turn short; the next change switches the
  // suffix, and the new id starts a new turn.
  const bool animate = !first && (it->second.animating || it->second.open != open);
  it->second = {open, animate};
  if (!animate) return {};
  return {true, std::string(key) + (open ? "-true" : "-false")};
}

// An open chevron ends at a quarter turn (pi / 2) and a closed one at 0; closing runs the same
// path backwards.
float chevron_angle(bool open, float p) {
  return (open ? p : 1 - p) * 0.25f * kTurn;
}

// ---- elements ----

gui::AnyElement animate_in(gui::ElementId id, float distance, gui::AnyElement child) {
  return gui::with_animation<gui::Div>(
      gui::div().relative().child(std::move(child)), std::move(id), quint(170),
      [distance](gui::Div d, float p) {
        return std::move(d).opacity(p).top(gui::rems((1 - p) * distance / 16));
      });
}

gui::AnyElement at_progress(gui::AnyElement child, float p) {
  // The covering layer is added after the child so that it lies over it.
  return gui::div()
      .relative()
      .opacity(p)
      .top(gui::rems((1 - p) * 4 / 16))
      .child(std::move(child))
      .child(gui::div().absolute().inset(gui::px(0)).occlude());
}

gui::AnyElement disclosure_chevron(const gui::ElementId& id, bool open, float size,
                                   ui::uikit::Rgba color) {
  const ChevronMotion motion = chevron_motion(id.to_string(), open);
  gui::Svg chevron = ui::icon::icon(ui::icon::IconName::chevron_right, size, color);
  // The resting angle equals the animation's value at p = 1, so the two ways of drawing agree.
  if (!motion.animate) {
    return std::move(chevron).with_transformation(
        gui::Transformation::rotate(chevron_angle(open, 1)));
  }
  return gui::with_animation<gui::Svg>(std::move(chevron), gui::ElementId(motion.animation_id),
                                       quint(160), [open](gui::Svg svg, float p) {
                                         return std::move(svg).with_transformation(
                                             gui::Transformation::rotate(chevron_angle(open, p)));
                                       });
}

// ---- steps ----

gui::Animation Slide::animation() const {
  return quint(duration_ms);
}

// With distance -6 in rems and p = 0.5, the offset is -3 / 16 = -0.1875 rem. At p = 1 the offset
// is 0 and the opacity 1, whatever the slide.
gui::Div slide_step(gui::Div element, float p, const Slide& slide) {
  const float at = (1 - p) * slide.distance;
  const gui::Length offset = slide.pixels ? gui::px(at) : gui::rems(at / 16);
  if (slide.relative) element.relative();
  element.opacity(slide.start_opacity + (1 - slide.start_opacity) * p);
  switch (slide.edge) {
    case Edge::top:
      return std::move(element).top(offset);
    case Edge::left:
      return std::move(element).left(offset);
    case Edge::margin_top:
      return std::move(element).mt(offset);
  }
  return element;
}

// The step holds its own copy of the slide, so the caller's need not outlive the animation.
gui::AnyElement slide_in(gui::ElementId id, gui::Div element, const Slide& slide, Curve curve) {
  return gui::with_animation<gui::Div>(
      std::move(element), std::move(id),
      gui::Animation{gui::milliseconds(slide.duration_ms), false, curve},
      [slide](gui::Div d, float p) { return slide_step(std::move(d), p, slide); });
}

gui::LayerFade entrance_fade(const Slide& slide) {
  // The distance is passed on below without conversion, so a slide in rems would be read as
  // pixels, and a layer offset has no counterpart to a margin.
  GUI_CHECK(slide.pixels && slide.edge != Edge::margin_top,
            "a layer's fade slides it by pixels along the top or left edge");
  gui::LayerFade fade;
  fade.in = gui::milliseconds(slide.duration_ms);
  fade.in_curve = ease_out_quint;
  fade.from = slide.start_opacity;
  fade.slide =
      slide.edge == Edge::left ? gui::Point{slide.distance, 0} : gui::Point{0, slide.distance};
  return fade;
}

gui::Div notice_step(gui::Div element, float a) {
  const NoticeFrame frame = notice_frame(a);
  return std::move(element).opacity(frame.opacity).top(gui::rems(frame.rise / 16));
}

gui::Div fold_step(gui::Div element, float p, float full_height, bool opening) {
  const auto frame = fold_frame(p, full_height, opening);
  // No height or opacity is set, so the element can follow its content again.
  if (!frame) return element;
  return std::move(element).h(gui::rems(frame->height / 16)).opacity(frame->opacity);
}

// The offset grows to -0.125 rem; being negative, it pushes the marker outward past whichever edge
// it is attached to.
gui::Div insertion_marker_step(gui::Div element, float p, bool before) {
  const gui::Length offset = gui::rems(-2 * p / 16);
  element.opacity(p);
  return before ? std::move(element).left(offset) : std::move(element).right(offset);
}

// Moves the left edge from -30% at p = 0 to 100% at p = 1.
gui::Div loading_sweep_step(gui::Div element, float p) {
  return std::move(element).left(gui::relative(1.3f * p - 0.3f));
}

gui::Svg sparkling(gui::Svg icon, gui::ElementId id) {
  return std::move(icon).turning(std::move(id), gui::milliseconds(2400), 0.82f, 2);
}

}  // namespace ui::motion
