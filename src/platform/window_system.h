// Questions to the window system about the application's own windows, for the start-up
// probe.
#pragma once

namespace platform {

// Whether a top-level window of the application is exposed: mapped and visible, so
// what it paints reaches the screen. False while no application object exists.
bool any_window_exposed();

}  // namespace platform
