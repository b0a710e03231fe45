// A value that eases from one number to another over a duration (quintic ease-out),
// kept as a start instant and its two ends so that views recompute it every frame
// instead of running timers.
#pragma once

#include "gui/executor.h"

namespace editor {

// One eased change of a value: `from` at `start`, `to` once `duration` has passed.
struct Tween {
  gui::Instant start;
  gui::Duration duration{};
  float from = 0;
  float to = 0;

  // The value at `now`: from + (to − from) × (1 − (1 − t)⁵), t the elapsed fraction.
  float value(gui::Instant now) const;
  // A tween between equal ends has nothing left to animate.
  bool is_done(gui::Instant now) const { return from == to || now - start >= duration; }
  // Restarts towards `target` from the value at `now`, unless it already goes there.
  void retarget(float target, gui::Instant now);
};

// The quintic ease-out 1 − (1 − t)⁵ of a fraction, clamped to 0..1 first.
float ease_out_quint(float t);
// The elapsed fraction of `duration` since `start`, clamped to 0..1.
float progress(gui::Instant start, gui::Duration duration, gui::Instant now);

}  // namespace editor
