// The bottom area of the window, where the terminal and the bottom panel's problems side
// take turns (defined in bottom_area.cpp): what the features below the bottom panel in
// the feature table (the terminal panel, the git panel, the dock) do to it or draw of it.
#pragma once

#include "gui/executor.h"
#include "gui/forward.h"

namespace workspace {

class Orvane;

// Opens the terminal side from wherever the bottom area stands at `now`, from the open
// amount `current`: the problems side gives way.
void open_terminal_side(Orvane& ws, float current, gui::Instant now);
// Whether the problems side is shown (it may still be opening): the dock draws the bottom
// panel for it as for the terminal.
bool bottom_problems_open(const Orvane& ws);
// The bottom area's contents, which the dock draws in its bottom panel.
gui::AnyElement render_bottom_area(Orvane& ws, gui::Context<Orvane>& cx);
// The git panel reads the active repository's files again: the Changes tab reads them
// too while the bottom panel is shown.
void follow_repository_files(Orvane& ws, gui::Context<Orvane>& cx);
// The active repository's summary came back, its HEAD perhaps moved: the History tab
// reads the history again while it is in front.
void follow_repository_head(Orvane& ws, gui::Context<Orvane>& cx);

}  // namespace workspace
