// Selectable text's actions; each has its record in actions/commands.cpp.
#pragma once

#include "gui/action.h"

namespace selectable {
GUI_ACTION(CopySelection, "selectable::CopySelection");
GUI_ACTION(SelectAllText, "selectable::SelectAllText");
}  // namespace selectable
