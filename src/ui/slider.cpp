#include "ui/slider.h"

#include <algorithm>
#include <cmath>

#include "core/fatal.h"

namespace slider {

float fraction(float shown, const SliderRange& range) {
  return std::clamp((shown - range.minimum) / (range.maximum - range.minimum), 0.0f, 1.0f);
}

float value_at(float x, float left, float width, const SliderRange& range) {
  core::expect(range.minimum <= range.maximum, "a slider's minimum lies above its maximum");
  const float t = std::clamp((x - left) / std::max(width, 1.0f), 0.0f, 1.0f);
  const float raw = (range.maximum - range.minimum) * t + range.minimum;
  const float steps = std::round((raw - range.minimum) / range.step);
  return std::clamp(steps * range.step + range.minimum, range.minimum, range.maximum);
}

Report Drag::press(float value) {
  value_ = value;
  return {value, false};
}

std::optional<Report> Drag::move(float value, bool button_held) {
  if (!value_) return std::nullopt;
  if (!button_held) return release();
  if (value == *value_) return std::nullopt;
  value_ = value;
  return Report{value, false};
}

std::optional<Report> Drag::release() {
  if (!value_) return std::nullopt;
  const float last = *value_;
  value_.reset();
  return Report{last, true};
}

}  // namespace slider
