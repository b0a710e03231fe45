// The bottom panel's operations over the root view: opening and closing its problems
// side against the terminal, switching its tabs, and the loads the tabs need (defined in
// bottom_panel/root.cpp). The files of workspace/ call them; the features below the
// bottom panel in the feature table reach them through workspace/bottom_area.h.
#pragma once

#include <cstdint>

#include "gui/executor.h"
#include "gui/forward.h"

namespace workspace {
class Orvane;
}  // namespace workspace

namespace workspace::bottom_panel {

enum class BottomTab : uint8_t;

// Shows or hides the problems side; shown, it takes over from an open terminal.
void toggle_bottom_panel(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);
// Brings a tab of the problems side to the front, opening the panel on it when hidden.
void select_bottom_tab(Orvane& ws, BottomTab tab, gui::Window& window, gui::Context<Orvane>& cx);
// The History tab in front, its history read again.
void show_history(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);
// Reads the history again while the History tab is in front of the shown panel.
void reload_shown_history(Orvane& ws, gui::Context<Orvane>& cx);
// Another project became active: the changes, the review and the history of the old
// one go.
void forget_project_changes(Orvane& ws);
// Whether the problems side of the bottom panel is shown (it may still be opening).
bool problems_open(const Orvane& ws);
// Reads the active project's uncommitted changes again while the panel is shown.
void refresh_changes(Orvane& ws, gui::Context<Orvane>& cx);
// The problems side's open amount at `now` (0 closed, 1 open).
float problems_open_amount(const Orvane& ws, gui::Instant now);
// What the bottom dock shows at `now`: 0 the terminal, else 1 + the tab in front.
uint32_t bottom_position(const Orvane& ws, gui::Instant now);

}  // namespace workspace::bottom_panel
