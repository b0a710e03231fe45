// The saved panel's actions; each has its record in actions/commands.cpp.
#pragma once

#include "gui/action.h"

namespace saved {
GUI_ACTION(SaveToGroup, "saved::SaveToGroup");
}  // namespace saved
