// The saved panel's operations over the root view: saving the editor's lines or an
// explorer entry into a group, and the Saved section and its menu as the window draws
// them (defined in saved_panel/root.cpp).
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>

#include "gui/forward.h"

namespace workspace {
class Orvane;
}  // namespace workspace

namespace workspace::saved_panel {

// The active editor's selected lines (or its whole file) into the current group.
void save_selection_to_group(Orvane& ws, gui::Context<Orvane>& cx);
// Into group `group`, or (`new_group`) into a group named first.
void save_entry_to_group(Orvane& ws, const std::filesystem::path& entry, bool new_group,
                         size_t group, gui::Window& window, gui::Context<Orvane>& cx);
// The Saved section at the top of the explorer.
gui::AnyElement render_saved_section(Orvane& ws, gui::Context<Orvane>& cx);
// The Saved menu, open or fading out by its closing hold; none when not drawn.
std::optional<gui::AnyElement> render_saved_menu(Orvane& ws, gui::Window& window,
                                                 gui::Context<Orvane>& cx);

}  // namespace workspace::saved_panel
