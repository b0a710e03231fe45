// The strip at the right edge of the text area: the minimap (bars per token run, the
// selection's rows, the box of the lines in view) and the scrollbar column (markers for
// errors, warnings, find matches and the cursor line, and the thumb), built once per
// frame together with the strip's hit-test record.
#pragma once

#include <utility>

#include "editor/text_area.h"

namespace gui {
struct MouseMoveEvent;
struct ScrollDelta;
}  // namespace gui

namespace editor {

// The minimap's visibility now (0 hidden, 1 shown) and whether it is still sliding.
std::pair<float, bool> minimap_reveal(Editor& editor, gui::Instant now);

// The strip layer of one frame; updates the emphasis tweens and `strip_layout`.
StripLayer paint_minimap(Editor& editor, gui::Bounds bounds, float s, float line_height,
                         float reveal, gui::Instant now);

// ---- the strip and the wheel: scrollbar.cpp ----
// A left press on the strip: a jump or a grab of the thumb or the minimap's box.
void strip_press(Editor& e, gui::Point at, gui::Context<Editor>& cx);
// A pointer move; true when the strip used it (a drag, or hovering the strip).
bool strip_move(Editor& e, const gui::MouseMoveEvent& event, bool over_strip,
                gui::Context<Editor>& cx);
// Scrolls by a wheel delta; a delta in lines counts lines of the current font size.
void scroll_wheel(Editor& e, const gui::ScrollDelta& delta, float rem_size,
                  gui::Context<Editor>& cx);

}  // namespace editor
