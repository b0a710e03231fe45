/*
 * Computes animated values from a start instant and the current one, so any instant can be asked
 * for in any order. progress gives the elapsed fraction, a curve shapes it, and the result blends
 * two ends; IconTurn wraps round instead of stopping at 1. Only Tween::retarget changes state.
 */
#include "gui/transition.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace gui {

float ease_out_quint(float t) {
  return 1 - std::pow(1 - t, 5.f);
}

float ease_out_cubic(float t) {
  t = std::clamp(t, 0.f, 1.f);
  return 1 - std::pow(1 - t, 3.f);
}

float ease_in_out_quad(float t) {
  return t < 0.5f ? 2 * t * t : 1 - std::pow(2 - 2 * t, 2.f) / 2;
}

float progress(Instant start, Duration duration, Instant now) {
  // Tested before dividing: a zero duration counts as finished even ahead of its start.
  if (now <= start) return duration.count() > 0 ? 0.f : 1.f;
  if (duration.count() <= 0) return 1;
  double t = std::chrono::duration<double>(now - start) / std::chrono::duration<double>(duration);
  return static_cast<float>(std::min(t, 1.0));
}

float Tween::value(Instant now) const {
  return from + (to - from) * ease_out_quint(progress(start, duration, now));
}

void Tween::retarget(float target, Instant now) {
  // Keeps a running tween going when the same target is set every frame; restarting each time
  // would hold it back.
  if (target == to) return;
  // Must be read before `to` and `start` change. Half way from 0 to 100 this gives about 96.9,
  // where the new tween begins.
  from = value(now);
  to = target;
  start = now;
}

float LayerFade::opacity(Instant now) const {
  float o = from + (1 - from) * in_curve(progress(opened, in, now));
  // The minimum avoids a jump when closing mid-fade: at 0.4 the way out starts from 1, so 0.4
  // holds.
  if (closed) o = std::min(o, 1 - out_curve(progress(*closed, out, now)));
  return std::clamp(o, 0.f, 1.f);
}

Point LayerFade::offset(Instant now) const {
  float shown = in_curve(progress(opened, in, now));
  if (closed && slide_out) shown = std::min(shown, 1 - out_curve(progress(*closed, out, now)));
  const float left = 1 - shown;
  return {std::round(slide.x * left), std::round(slide.y * left)};
}

bool LayerFade::is_done(Instant now) const {
  if (closed) return progress(*closed, out, now) >= 1;
  return progress(opened, in, now) >= 1;
}

Point CaretSlide::at(Instant now) const {
  // Under a quarter of a pixel from its place, the caret covers its place's pixels (whole
  // device pixels up to 200 %).
  constexpr float kArrived = 0.25f;
  const float left = 1 - curve(progress(start, duration, now));
  // Returns `place` itself, since is_done compares for equality. With 20 px to go and 0.01 left,
  // 0.2 px counts as arrived.
  if (std::abs(from.x * left) < kArrived && std::abs(from.y * left) < kArrived) return place;
  return {place.x + from.x * left, place.y + from.y * left};
}

namespace {

constexpr float kTurn = 2 * std::numbers::pi_v<float>;

// How far into its turn the icon is at `now`, from 0 up to 1.
float turned(const IconTurn& t, Instant now) {
  if (t.period.count() <= 0) return 0;
  const double turns =
      std::chrono::duration<double>(now - t.start) / std::chrono::duration<double>(t.period);
  // floor also wraps instants before `start`: -0.25 turns becomes 0.75.
  return static_cast<float>(turns - std::floor(turns));
}

}  // namespace

float IconTurn::rotation(Instant now) const {
  return kTurn * turned(*this, now);
}

float IconTurn::scale(Instant now) const {
  if (swings == 0) return 1;
  const float p = turned(*this, now);
  // |sin| peaks twice per sine period: with one swing the scale is 1 at a quarter and three
  // quarters of the turn, and low_scale at the half.
  return low_scale + (1 - low_scale) * std::abs(std::sin(static_cast<float>(swings) * kTurn * p));
}

}  // namespace gui
