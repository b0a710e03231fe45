// Questions to the window system about the application's own windows, for the start-up
// probe; both need the application object (a QGuiApplication) and do nothing without one.
#pragma once

namespace platform {

// Whether a top-level window of the application is exposed: mapped and visible, so
// what it paints reaches the screen.
bool any_window_exposed();

// Returns once the window system has handled every request sent to it so far (a round
// trip on X11), so that a frame just handed over is on the screen.
void sync_with_window_system();

}  // namespace platform
