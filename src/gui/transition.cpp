#include "gui/transition.h"

#include <algorithm>
#include <cmath>

namespace gui {

float progress(Instant start, Duration duration, Instant now) {
  if (now <= start) return duration.count() > 0 ? 0.f : 1.f;
  if (duration.count() <= 0) return 1;
  double t = std::chrono::duration<double>(now - start) / std::chrono::duration<double>(duration);
  return static_cast<float>(std::min(t, 1.0));
}

float Tween::value(Instant now) const {
  return from + (to - from) * ease_out_quint(progress(start, duration, now));
}

void Tween::retarget(float target, Instant now) {
  if (target == to) return;
  from = value(now);
  to = target;
  start = now;
}

}  // namespace gui
