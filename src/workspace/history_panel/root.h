// The History tab's operations over the root view: reading the active project's history
// off the UI thread (defined in history_panel/root.cpp).
#pragma once

#include "gui/forward.h"

namespace workspace {
class Orvane;
}  // namespace workspace

namespace workspace::history_panel {

void reload_history(Orvane& ws, gui::Context<Orvane>& cx);
// Reads the active project's history off the UI thread, in place of a load running.
void start_history_load(Orvane& ws, gui::Context<Orvane>& cx);

}  // namespace workspace::history_panel
