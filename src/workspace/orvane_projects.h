// The window's projects: adding one, removing one (asked first), switching the active
// one, and projects.txt written after every change to the list (defined in
// orvane_projects.cpp).
#pragma once

#include <cstddef>
#include <filesystem>

#include "gui/forward.h"

namespace workspace {

class Orvane;

// Applies a change of `active_project` made by the caller.
void activate_project(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);
void add_project(Orvane& ws, const std::filesystem::path& path, gui::Window& window,
                 gui::Context<Orvane>& cx);
void remove_project(Orvane& ws, size_t index, gui::Window& window, gui::Context<Orvane>& cx);
// Asks before removing; the answer acts on the project with this root.
void confirm_remove_project(Orvane& ws, size_t index, gui::Window& window,
                            gui::Context<Orvane>& cx);
// projects.txt from the projects; while the window is being made, once its first frame
// is on the screen instead (`write_project_list_later`), so that it waits for no disk.
void save_project_list(const Orvane& ws);
void write_project_list_later(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);

}  // namespace workspace
