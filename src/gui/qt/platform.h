// The Qt platform: the application object and its event loop, which wakes our UI
// queue and timers; windows; clipboard, URLs, dialogs and displays.
#pragma once

#include <memory>

#include "gui/platform.h"

namespace gui::qt {

// Creates the Qt application (QApplication) for `app`; `argc`/`argv` as main got them.
std::unique_ptr<Platform> create_platform(App& app, int& argc, char** argv);

}  // namespace gui::qt
