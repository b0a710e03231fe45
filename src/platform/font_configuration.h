// The system's font configuration (fontconfig on Linux), loaded ahead of the text
// system: parsing its files takes some 10 ms, which a background thread can spend
// while the main thread connects to the display, so the first frame need not wait.
#pragma once

namespace platform {

// Loads the font configuration when the text system's font library is in the process;
// does nothing otherwise. Safe from any thread, also before the application exists; the
// text system later finds the configuration loaded.
void preload_font_configuration();

}  // namespace platform
