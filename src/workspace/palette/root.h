// The palette's operations over the root view: opening it in each mode (files, commands,
// go to line, a list of places, branches), the wheel and the selection's moves, acting on
// the chosen row, closing it and deleting a branch from it (defined in palette/root.cpp).
// The features whose row of the feature table names the palette, and the files of
// workspace/, call them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gui/forward.h"

namespace gui {
struct ScrollDelta;
}  // namespace gui
namespace lsp {
struct Location;
}  // namespace lsp
namespace workspace {
class Orvane;
}  // namespace workspace

namespace workspace::palette {

// A wheel over the palette list of `rows` rows moves its first visible row.
void scroll_palette(Orvane& ws, const gui::ScrollDelta& delta, size_t rows, float rem_size,
                    gui::Context<Orvane>& cx, size_t shown = 12);
// The palette's first visible row after a wheel: rows of 30 px at zoom 100, rounded
// half away from zero; the last page ends with the last of the `shown` rows.
size_t palette_first_row(size_t first, const gui::ScrollDelta& delta, size_t rows, float rem_size,
                         size_t shown = 12);
// Opens the file and command palette with "", ">" or ":", or gives an open one that
// prefix in place of its own.
void open_palette(Orvane& ws, std::string_view prefix, gui::Window& window,
                  gui::Context<Orvane>& cx);
void open_go_to_line(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);
// The palette on a list of places an editor reported.
void set_palette_items(Orvane& ws, std::string title, std::vector<lsp::Location> locations,
                       gui::Window& window, gui::Context<Orvane>& cx);
// The branch picker; `start` (a reference and its label) makes it create only.
void open_branch_palette(Orvane& ws, std::optional<std::pair<std::string, std::string>> start,
                         gui::Window& window, gui::Context<Orvane>& cx);
void move_palette_selection(Orvane& ws, int step, gui::Context<Orvane>& cx);
void confirm_palette(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);
void close_palette(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);
void confirm_delete_branch(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);

}  // namespace workspace::palette
