/*
 * Measures how far an animation has come since it was first drawn. The start time sits in element
 * state under the animation's global id and is set once from the app's clock; progress is worked
 * out from it, and another frame is requested while the animation runs.
 */
#include "gui/elements/animation.h"

#include <cmath>

#include "gui/paint_context.h"

namespace gui {

// ---- animation ----

namespace {
struct AnimationState {
  std::optional<Instant> start;
};
}  // namespace

Instant animation_start(PaintContext& cx, const ElementId& id) {
  cx.push_element_id(id);
  auto state = cx.element_state<AnimationState>(cx.global_element_id());
  cx.pop_element_id();
  if (!state->start) state->start = cx.window().app().now();
  return *state->start;
}

float animation_progress(PaintContext& cx, ElementId id, const Animation& a) {
  const Instant start = animation_start(cx, id);
  Instant now = cx.window().app().now();
  double elapsed = std::chrono::duration<double>(now - start).count();
  double total = std::chrono::duration<double>(a.duration).count();
  // A duration of zero counts as finished at once.
  double t = total > 0 ? elapsed / total : 1;
  if (a.repeat) {
    cx.window().request_animation_frame();
    // Keeps the fraction of the current round: 2.25 rounds give 0.25.
    return static_cast<float>(t - std::floor(t));
  }
  if (t < 1) cx.window().request_animation_frame();
  return static_cast<float>(std::min(t, 1.0));
}

}  // namespace gui
