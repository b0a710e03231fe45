// The terminal's actions; each has its record in actions/commands.cpp.
#pragma once

#include "gui/action.h"

namespace terminal {
GUI_ACTION(Clear, "terminal::Clear");
GUI_ACTION(Copy, "terminal::Copy");
GUI_ACTION(CopyOrInterrupt, "terminal::CopyOrInterrupt");
GUI_ACTION(Paste, "terminal::Paste");
GUI_ACTION(SelectAll, "terminal::SelectAll");
}  // namespace terminal
