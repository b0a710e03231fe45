// The window's own controls on the custom title bar: the minimise, maximise/restore and
// close buttons, and what a press on the title bar's drag area does (move the window, or
// maximise/restore it on a double click). Everything acts through the window layer; the
// close button takes the window's one close path, which asks about unsaved editors and
// saves the session.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/element.h"

namespace workspace {

enum class CaptionAction : std::uint8_t { Minimize = 0, Maximize = 1, Close = 2 };

// The picture a caption button shows, drawn by us at 10 px in the text colour.
enum class CaptionGlyph : std::uint8_t { Minimize, Maximize, Restore, Close };

// One caption button: 46 px wide, the full height of the title bar.
gui::Div caption_button(gui::ElementId id, CaptionGlyph glyph, CaptionAction action);

void run_caption_action(CaptionAction action, gui::Window& window);

// A left press on the drag area: a double click maximises or restores, any other click
// count starts a system move once the pointer moves while held.
void drag_or_zoom(int click_count, gui::Window& window);

// Minimise, maximise (restore while maximised) and close, in that order.
std::vector<gui::AnyElement> render_caption_buttons(gui::Window& window);

}  // namespace workspace

namespace workspace::style {
// The close button's hover: the system's red, white text.
gui::Div caption_button_hover(gui::Div el);
// The common hover ground and the brightest text.
gui::Div hover_ground_bright_text(gui::Div el);
}  // namespace workspace::style
