// The launcher's actions; each has its record in actions/commands.cpp.
#pragma once

#include "gui/action.h"

namespace launcher {
GUI_ACTION(CloseLauncher, "::launcher::CloseLauncher");
GUI_ACTION(LauncherConfirm, "::launcher::LauncherConfirm");
GUI_ACTION(LauncherLeft, "::launcher::LauncherLeft");
GUI_ACTION(LauncherRight, "::launcher::LauncherRight");
GUI_ACTION(ToggleLauncher, "::launcher::ToggleLauncher");
}  // namespace launcher
