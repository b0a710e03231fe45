// The closing hold of anchored overlays: a menu or popup that closes stays drawn with
// the content it showed last, fading out over 0.13 s from the first frame drawn after
// the close. `hold_closing_value` (a path and a menu position) and `hold_closing_menu`
// (the project editor's value) are one algorithm run once per frame; `draw_held` draws
// the result with its entrance while open and at its visibility while it fades.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>

#include "gui/element.h"
#include "gui/executor.h"
#include "gui/window.h"

namespace workspace::project_menu {

inline constexpr float kClosingSeconds = 0.13f;

// What an overlay showed at the last frame drawn while open, and since when it closes.
template <class T>
struct ClosingHold {
  std::optional<T> value;
  std::optional<gui::Instant> closing_since;
};

// The value to draw this frame and how visible it is (1 while open).
template <class T>
struct Held {
  T value;
  float visibility = 1;
  bool open = true;
};

// One frame of the hold at `now`: an open overlay refreshes the held copy; a closed one
// fades from its first frame after the close and is forgotten once the fade ends.
template <class T>
std::optional<Held<T>> hold_closing(ClosingHold<T>& hold, const std::optional<T>& current,
                                    gui::Instant now) {
  if (current) {
    hold.value = *current;
    hold.closing_since.reset();
    return Held<T>{*current, 1.0f, true};
  }
  if (!hold.closing_since) hold.closing_since = now;
  const float elapsed =
      std::max(0.0f, std::chrono::duration<float>(now - *hold.closing_since).count());
  const float t = elapsed / kClosingSeconds;
  if (t >= 1) {
    hold.value.reset();
    return std::nullopt;
  }
  if (!hold.value) return std::nullopt;
  return Held<T>{*hold.value, std::pow(1 - t, 5.0f), false};
}

template <class T>
std::optional<Held<T>> hold_closing_value(ClosingHold<T>& hold, const std::optional<T>& current,
                                          gui::Instant now) {
  return hold_closing(hold, current, now);
}

template <class T>
std::optional<Held<T>> hold_closing_menu(ClosingHold<T>& hold, const std::optional<T>& current,
                                         gui::Instant now) {
  return hold_closing(hold, current, now);
}

// Whether a fading overlay still takes clicks (the project menu's rows do).
enum class WhileClosing : uint8_t { Inert, Clickable };

// `held` entering over `distance` sixteenths of a rem while open (played once per
// appearance of `id`); while closing, at its visibility, sliding back up by up to 4/16
// rem and asking the window for the next frame so the fade runs to its end.
template <class T>
gui::AnyElement draw_held(gui::ElementId id, float distance, gui::AnyElement content,
                          const Held<T>& held, gui::Window& window,
                          WhileClosing input = WhileClosing::Inert);

gui::AnyElement draw_held_frame(gui::ElementId id, float distance, gui::AnyElement content,
                                bool open, float visibility, gui::Window& window,
                                WhileClosing input);

template <class T>
gui::AnyElement draw_held(gui::ElementId id, float distance, gui::AnyElement content,
                          const Held<T>& held, gui::Window& window, WhileClosing input) {
  return draw_held_frame(std::move(id), distance, std::move(content), held.open, held.visibility,
                         window, input);
}

}  // namespace workspace::project_menu
