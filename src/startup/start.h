// Start-up after the application has launched: key bindings, the quit handler, the
// application menus and the one window with the root view.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "core/result.h"
#include "editor/preload.h"
#include "gui/app.h"
#include "gui/menu.h"
#include "gui/window.h"

namespace startup {

// The three application menus, in order.
std::vector<gui::Menu> application_menus();
// 1512 × 870 centred on the display (at the origin when none is known), minimum 900 × 560.
gui::WindowOptions main_window_options(std::optional<gui::Bounds> display,
                                       gui::WindowBackgroundAppearance background);
// The handler of app::Quit; it acts in the bubble pass by closing every window.
void on_quit(gui::DispatchPhase phase, gui::App& app);
// The files the first frame shows, to make ready ahead: the command line's file (`path`),
// else each saved project's active file at its row.
std::vector<editor::PreloadRequest> first_files(const std::optional<std::filesystem::path>& path);
// Every default key binding, in the order that settles their overlaps.
void bind_default_keys(gui::App& app);
// Runs once on the UI thread; `path` is the first command-line argument. Opening the
// window is the one step that can fail.
Result<gui::Window*> start(gui::App& app, std::optional<std::filesystem::path> path);

}  // namespace startup
