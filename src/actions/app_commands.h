// The application's own actions; each has its record in actions/commands.cpp.
#pragma once

#include "gui/action.h"

namespace app {
GUI_ACTION(Quit, "app::Quit");
}  // namespace app
