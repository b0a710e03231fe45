// The menu of a project tile in the rail ("Rename…", "Change Icon…", "Remove from
// Sidebar") and the project editor it opens: the avatar, the name field and the grid of
// the 48 icon choices (none, drawn as the monogram, then 23 glyphs and 24 logos) with a
// highlight that slides to the chosen cell. The state is the root view's
// (`OverlayState`, reached by `overlay_state`); its operations are the window's
// (workspace/orvane_overlays.h).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "gui/element.h"
#include "gui/window.h"

namespace workspace {
class Orvane;
}

namespace workspace::project_menu {

// Index 0 is none; then "glyph:…" and "logo:…" in menu order.
const std::vector<std::optional<std::string>>& icon_choices();
// The index of the choice equal to `icon`, byte for byte; none when there is no match.
std::optional<size_t> icon_choice_index(const std::optional<std::string>& icon);

// Where cell `index` sits in the grid of 8 columns, in rem.
gui::Point icon_cell_position(size_t index);

// The menu and the editor as overlays above the window's content; empty while closed.
std::vector<gui::AnyElement> render_overlays(Orvane& root, gui::Window& window,
                                             gui::Context<Orvane>& cx);

}  // namespace workspace::project_menu
