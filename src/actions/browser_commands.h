// The browser page's actions; each has its record in actions/commands.cpp.
#pragma once

#include "gui/action.h"

namespace browser {
GUI_ACTION(Back, "browser::Back");
GUI_ACTION(CopySelection, "browser::CopySelection");
GUI_ACTION(CutSelection, "browser::CutSelection");
GUI_ACTION(Forward, "browser::Forward");
GUI_ACTION(PasteText, "browser::PasteText");
GUI_ACTION(PickElement, "browser::PickElement");
GUI_ACTION(Reload, "browser::Reload");
}  // namespace browser
