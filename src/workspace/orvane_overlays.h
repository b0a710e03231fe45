// The window's side of the settings modal and zoom, the project menu and the project
// editor, and the image panel: opening and closing them, the live rename and the icon
// choice (defined in orvane_overlays.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "gui/forward.h"

namespace workspace {

class Orvane;
struct ImageViewState;

// Zoom by `delta` percentage points (0 with `reset` sets 100), kept within 50..200.
void change_zoom(Orvane& ws, int32_t delta, bool reset, gui::Window& window,
                 gui::Context<Orvane>& cx);
void set_zoom(Orvane& ws, int32_t percent, gui::Window& window);
void toggle_settings(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);
void close_settings(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);
// The menu of project `index` with its top-left corner at `position` (window pixels).
void open_project_menu(Orvane& ws, size_t index, gui::Point position, gui::Window& window,
                       gui::Context<Orvane>& cx);
// Row 0 "Rename…", 1 "Change Icon…", 2 "Remove from Sidebar", for the project at `root`.
void project_menu_action(Orvane& ws, size_t row, const std::filesystem::path& root,
                         gui::Window& window, gui::Context<Orvane>& cx);
void open_project_editor(Orvane& ws, size_t index, gui::Point position, bool select_all,
                         gui::Window& window, gui::Context<Orvane>& cx);
// `keep` false puts back the name and icon the project had when the editor opened.
void close_project_editor(Orvane& ws, bool keep, gui::Window& window, gui::Context<Orvane>& cx);
void set_project_icon(Orvane& ws, size_t choice, std::optional<std::string> icon,
                      gui::Context<Orvane>& cx);
void reset_project_name_and_icon(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);
void close_image_panel(Orvane& ws, gui::Context<Orvane>& cx);
// Shows a ready image in the image panel, opening the panel when it is closed.
void show_image(Orvane& ws, ImageViewState state, gui::Context<Orvane>& cx);
// The settings modal's zoom slider: truncated, kept within 50..200.
void zoom_slider_changed(Orvane& ws, double value, gui::Window& window, gui::Context<Orvane>& cx);

}  // namespace workspace
