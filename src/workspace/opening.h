// Opening a path in an editor tab, the one way every feature opens a file, adding a
// made editor as a tab, closing one, and the focus of the active one (defined in
// opening.cpp).
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>

#include "core/result.h"
#include "editor/forward.h"
#include "gui/forward.h"

namespace lsp {
struct Location;
}  // namespace lsp

namespace workspace {

class Orvane;
using Tab = gui::Entity<editor::Editor>;

// Opens `path` in the project with the deepest root holding it, or activates its tab.
std::optional<Tab> open_path(Orvane& ws, std::filesystem::path path, gui::Window& window,
                             gui::Context<Orvane>& cx);
// Opens and puts the cursor at the start of 1-based `line`.
std::optional<Tab> open_path_at_line(Orvane& ws, std::filesystem::path path,
                                     std::optional<size_t> line, gui::Window& window,
                                     gui::Context<Orvane>& cx);
// Opens and selects `length` bytes from byte `column` of 0-based `line`.
std::optional<Tab> open_path_event(Orvane& ws, std::filesystem::path path, size_t line,
                                   size_t column, size_t length, gui::Window& window,
                                   gui::Context<Orvane>& cx);
// Opens the location's file and selects its range there.
std::optional<Tab> open_location(Orvane& ws, const lsp::Location& location, gui::Window& window,
                                 gui::Context<Orvane>& cx);
void add_item(Orvane& ws, Tab editor, gui::Window& window, gui::Context<Orvane>& cx);
void new_file(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);
void focus_active_item(Orvane& ws, gui::Window& window, gui::App& app);
void close_editor(Orvane& ws, const Tab& tab, gui::Window& window, gui::Context<Orvane>& cx);
// A new editor of the file at `path` in project folder `root`: made ready ahead at start,
// or read now; the read's error when it can't be.
Result<Tab> create_file_editor(const std::filesystem::path& path, const std::filesystem::path& root,
                               gui::Context<Orvane>& cx);
// The tab's content fades in when it is next drawn, as a tab newly shown.
void reveal(Orvane& ws, const Tab& tab);

}  // namespace workspace
