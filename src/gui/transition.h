// Easing curves and transitions, shared by the widgets, the editor and the panels: the
// curves `Animation` takes, the clamped progress of a span of time, and `Tween`, a value
// that eases from one number to another (quintic ease-out), kept as a start instant and
// its two ends so that views recompute it every frame instead of running timers.
#pragma once

#include "gui/executor.h"
#include "gui/geometry.h"

namespace gui {

// 1 − (1 − t)⁵, not clamped.
float ease_out_quint(float t);
// 1 − (1 − t)³ of t clamped to 0..1.
float ease_out_cubic(float t);
// 2t² below one half, else 1 − (2 − 2t)² / 2.
float ease_in_out_quad(float t);

// The elapsed fraction of `duration` since `start`, clamped to 0..1.
float progress(Instant start, Duration duration, Instant now);

// One eased change of a value: `from` at `start`, `to` once `duration` has passed.
struct Tween {
  Instant start;
  Duration duration{};
  float from = 0;
  float to = 0;

  // The value at `now`: from + (to − from) × (1 − (1 − t)⁵), t the elapsed fraction.
  float value(Instant now) const;
  // A tween between equal ends has nothing left to animate.
  bool is_done(Instant now) const { return from == to || now - start >= duration; }
  // Restarts towards `target` from the value at `now`, unless it already goes there.
  void retarget(float target, Instant now);
};

// A caret on its way to its place at `place`: it stood `from` away from it at `start` and
// closes the distance along `curve` over `duration`. The window moves it on presents alone.
struct CaretSlide {
  Point place;
  Point from;
  Instant start;
  Duration duration{};
  float (*curve)(float) = ease_out_cubic;

  // Where the caret stands at `now`: at its place once the distance left is too small to
  // move a pixel, so the slide's last steps draw nothing.
  Point at(Instant now) const;
  bool is_done(Instant now) const { return now - start >= duration || at(now) == place; }
};

}  // namespace gui
