// Redraws of the root view's child views alone, for what only they show (defined in
// redraw.cpp).
#pragma once

#include "gui/forward.h"

namespace workspace {

class Orvane;

// Redraws the window's content view alone (the root view while it has none), for what
// only that view shows (a dragged tab's markers and drop zones, a divider moving, the
// search list's scroll): the explorer, the editors and the other child
// views keep their last frames unless their own sizes change.
void redraw_window_content(const Orvane& ws, gui::Context<Orvane>& cx);
// Draws anew what shows problems, the bottom panel and the status bar, and nothing else.
void redraw_problem_views(const Orvane& ws, gui::Context<Orvane>& cx);

}  // namespace workspace
