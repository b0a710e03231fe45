// The command palette's actions; each has its record in actions/commands.cpp.
#pragma once

#include "gui/action.h"

namespace palette {
GUI_ACTION(ClosePalette, "palette::ClosePalette");
GUI_ACTION(DeleteBranch, "palette::DeleteBranch");
GUI_ACTION(GoToLine, "palette::GoToLine");
GUI_ACTION(OpenCommands, "palette::OpenCommands");
GUI_ACTION(OpenFiles, "palette::OpenFiles");
GUI_ACTION(PaletteDown, "palette::PaletteDown");
GUI_ACTION(PaletteUp, "palette::PaletteUp");
}  // namespace palette
