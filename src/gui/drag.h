// Pointer gestures and drags. A press may capture the pointer (`Window::capture_pointer`,
// `Div::on_drag_gesture`): the moves and the release of that press then go to the
// gesture alone, wherever the pointer is, past the window's edge too, and the gesture's
// cursor shows for its whole length. A drag of a payload (`Div::on_drag_start`) starts
// once the pointer moves with the left button held: its payload is made then, its
// preview hangs from the pointer at the offset where the source was grabbed, targets
// see it move over them, leave them and drop on them, and the source's end hook hears
// whether it was dropped. Files dragged in from other programs are a drag of
// `ExternalPaths` that the platform starts, moves and drops.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <typeindex>

#include "gui/input.h"
#include "gui/window.h"

namespace gui {

class AnyElement;

// The drag under way: its payload and type, the preview drawn under the pointer, the
// grab offset (where the source was pressed, from its top-left corner), the pointer's
// position, and the source's hooks.
struct ActiveDrag {
  std::shared_ptr<const void> payload;
  std::type_index type = typeid(void);
  std::function<AnyElement(Window&, App&)> preview;
  Point cursor_offset;
  Point position;
  // Run when the drag starts: makes `payload` and `preview` (a source whose payload
  // exists only once dragged).
  std::function<void(ActiveDrag&, Window&, App&)> start;
  // Run when the drag ends, with whether a target took it.
  std::function<void(bool dropped, Window&, App&)> on_end;
  WindowId window = 0;
  mutable bool dropped = false;
};

template <class T>
struct DragMoveEvent {
  Point position;
  Bounds bounds;  // of the listening element
  const T& payload;
};

// The moves and the release of one press, wherever the pointer goes. A move that
// arrives without the button (its release happened where the window could not see it)
// ends the gesture as a release at that point.
struct PointerGesture {
  MouseButton button = MouseButton::Left;
  std::optional<CursorStyle> cursor;
  std::function<void(const MouseMoveEvent&, Window&, App&)> on_move;
  std::function<void(const MouseUpEvent&, Window&, App&)> on_release;
};

}  // namespace gui
