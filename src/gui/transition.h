// Easing curves and transitions, shared by the widgets, the editor and the panels: the
// curves `Animation` takes, the clamped progress of a span of time, and `Tween`, a value
// that eases from one number to another (quintic ease-out), kept as a start instant and
// its two ends so that views recompute it every frame instead of running timers.
#pragma once

#include <optional>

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

// A layer that fades in as it appears, sliding into place, and fades out as it goes,
// played by the window at each present while it lasts: a frame drawn at any instant shows
// it as the presents between frames do, so none has to be drawn for it.
struct LayerFade {
  Instant opened;
  Duration in{};  // the opacity rises from `from` to 1 along `in_curve` over it
  float (*in_curve)(float) = ease_out_quint;
  Point slide;  // where it stands at the start, from its place, eased there with the opacity
  std::optional<Instant> closed = std::nullopt;  // from then the opacity falls to 0 over `out`
  Duration out{};
  float (*out_curve)(float) = ease_out_quint;  // the part of the way out gone
  float from = 0;                              // the opacity it shows first
  bool slide_out = false;                      // whether it slides back as it fades out

  // The opacity at `now`: the way in, and from `closed` on what the way out leaves.
  float opacity(Instant now) const;
  // How far it stands from its place at `now`, in whole pixels: its picture is then drawn
  // again a whole number of pixels over, the same as if drawn anew there.
  Point offset(Instant now) const;
  // Fully in and not closing, or fully out.
  bool is_done(Instant now) const;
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

// An icon that turns by itself, played by the window at each present, so that no frame is
// drawn for it: a whole turn every `period` from `start`, its scale swinging from
// `low_scale` up to 1 and back as |sin| does, `swings` sine periods a turn (none: 1).
struct IconTurn {
  Instant start;
  Duration period{};
  float low_scale = 1;
  int swings = 0;

  // The angle (radians) and the scale at `now`.
  float rotation(Instant now) const;
  float scale(Instant now) const;
  bool operator==(const IconTurn&) const = default;
};

}  // namespace gui
