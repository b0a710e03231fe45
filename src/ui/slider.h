// The horizontal slider: the range it covers, the value under the pointer snapped to
// the step, the drag state machine that reports intermediate values while the button
// is held and one final value on release, and the element with its value label.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "gui/element.h"

namespace ui::slider {

// Minimum, maximum and step; the minimum must not exceed the maximum, the step is
// positive.
struct SliderRange {
  float minimum = 0;
  float maximum = 1;
  float step = 1;
};

// Where `shown` sits between the ends, limited to [0, 1].
float fraction(float shown, const SliderRange& range);

// The value for a pointer at `x` over a strip starting at `left` and `width` wide
// (at least 1 px is assumed), snapped to the step and kept within the range.
float value_at(float x, float left, float width, const SliderRange& range);

// A value to hand to the owner; `persist` marks the final one of a drag.
struct Report {
  float value = 0;
  bool persist = false;
  friend bool operator==(const Report&, const Report&) = default;
};

// The held value of one slider while its button is down.
class Drag {
 public:
  bool active() const { return value_.has_value(); }
  std::optional<float> value() const { return value_; }

  // A press inside the strip: always reports, even the same value again.
  Report press(float value);
  // A move while held: reports only a change. With the button no longer held the drag
  // ends as on release.
  std::optional<Report> move(float value, bool button_held);
  // The release: the final report, or none when no drag was active.
  std::optional<Report> release();

 private:
  std::optional<float> value_;
};

// Receives each reported value; `persist` is true for the final one of a drag.
using ChangeFn = std::function<void(float value, bool persist, gui::Window&, gui::App&)>;
// The text of the value label for a shown value.
using FormatFn = std::function<std::string(float)>;

// The slider `id` (unique in its window; it keys the drag state) showing `value`
// within `range`, its label printed by `format`, reporting to `on_change`.
gui::AnyElement slider(std::string id, float value, SliderRange range, FormatFn format,
                       ChangeFn on_change);

}  // namespace ui::slider
