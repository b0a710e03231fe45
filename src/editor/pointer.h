// Pointer input on the text area: the text position under a point, presses and drags,
// and the platform's text input geometry on the cursor line (pointer.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "editor/forward.h"
#include "gui/forward.h"
#include "text/buffer.h"

namespace gui {
struct MouseDownEvent;
struct Utf16Range;
}  // namespace gui

namespace editor {

// The text position under a window point (the cursor before the first layout).
text::BufferPos position_for_point(const Editor& e, gui::Point point);
// A left press on the text: click, shift-click, double and triple click, ctrl-click.
void mouse_down(Editor& e, const gui::MouseDownEvent& event, gui::Window& window,
                gui::Context<Editor>& cx);
// With the left button held during a selection drag, extends the selection to the point.
void drag_selection_to(Editor& e, gui::Point point, gui::Context<Editor>& cx);
// The window rectangle of a UTF-16 range of the cursor line, when that line is laid out.
std::optional<gui::Bounds> input_bounds_for_range(const Editor& e, gui::Utf16Range range);
// The UTF-16 offset on the cursor line under a window point; none off that line.
std::optional<std::size_t> input_index_for_point(const Editor& e, gui::Point point);

}  // namespace editor
