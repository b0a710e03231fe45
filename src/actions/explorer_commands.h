// The file explorer's actions; each has its record in actions/commands.cpp.
#pragma once

#include "gui/action.h"

namespace explorer {
GUI_ACTION(CopyEntry, "explorer::CopyEntry");
GUI_ACTION(CutEntry, "explorer::CutEntry");
GUI_ACTION(Dismiss, "explorer::Dismiss");
GUI_ACTION(NewFolder, "explorer::NewFolder");
GUI_ACTION(PasteEntry, "explorer::PasteEntry");
GUI_ACTION(RenameEntry, "explorer::RenameEntry");
GUI_ACTION(TrashEntry, "explorer::TrashEntry");
}  // namespace explorer
