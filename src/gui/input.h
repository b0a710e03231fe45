// Input events as the views see them: keys, modifiers, mouse buttons, movement, the
// wheel and files dropped from outside. Positions are window pixels.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "gui/geometry.h"
#include "gui/keymap.h"

namespace gui {

// A key press; `is_held` when it repeats.
struct KeyDownEvent {
  Keystroke keystroke;
  bool is_held = false;
};

struct ModifiersChangedEvent {
  Modifiers modifiers;
};

enum class MouseButton { Left, Right, Middle, Back, Forward };

struct MouseDownEvent {
  MouseButton button = MouseButton::Left;
  Point position;
  Modifiers modifiers;
  int click_count = 1;
};

struct MouseUpEvent {
  MouseButton button = MouseButton::Left;
  Point position;
  Modifiers modifiers;
  int click_count = 1;
};

struct MouseMoveEvent {
  Point position;
  std::optional<MouseButton> pressed_button;
  Modifiers modifiers;
};

// A wheel or touchpad scroll: in pixels, or in lines of the wheel.
struct ScrollDelta {
  enum Kind { Pixels, Lines } kind = Pixels;
  Point value;
  Point pixels(float line_height) const {
    return kind == Pixels ? value : Point{value.x * line_height, value.y * line_height};
  }
};

struct ScrollWheelEvent {
  Point position;
  ScrollDelta delta;
  Modifiers modifiers;
};

// Files dragged onto the window from outside.
struct ExternalPaths {
  std::vector<std::filesystem::path> paths;
};

// A click: a press and a release on the same element.
struct ClickEvent {
  MouseDownEvent down;
  MouseUpEvent up;
};

using MouseEvent = std::variant<MouseDownEvent, MouseUpEvent, MouseMoveEvent, ScrollWheelEvent>;

}  // namespace gui
