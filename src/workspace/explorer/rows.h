// The look shared by the rows of the explorer's tree and of its Saved section, and by
// their context menus.
#pragma once

#include "gui/element.h"
#include "gui/window.h"

namespace workspace::explorer {

// A row 1.5 rem high, its items in a line, `padding_left` rems in; the caller adds the
// highlight or the hover.
gui::Div row_base(gui::ElementId id, float padding_left);

// A context menu's surface `width` rems wide; the caller adds the rows.
gui::Div menu_surface(gui::ElementId id, float width);
// A context menu's row with the label at its left; the caller adds the rest.
gui::Div menu_row(gui::ElementId id, gui::SharedString label, bool destroys);
// `menu` with its top-left corner at `position`, kept inside the window, above the rest:
// entering under `enter_id` while open, fading at `visibility` while it closes.
gui::AnyElement place_menu(gui::ElementId enter_id, gui::Point position, gui::Div menu, bool open,
                           float visibility, gui::Window& window);

}  // namespace workspace::explorer
