// The launcher's operation over the root view that the window's actions call (defined in
// launcher/root.cpp, with the moves of its highlight and the running of its tiles).
#pragma once

#include "gui/forward.h"

namespace workspace {
class Orvane;
}  // namespace workspace

namespace workspace::launcher {

// Opens a closed or closing launcher, else starts closing it.
void toggle_launcher(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);

}  // namespace workspace::launcher
