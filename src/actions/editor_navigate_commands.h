// The editor's language-server navigation actions; each has its record in
// actions/commands.cpp.
#pragma once

#include "gui/action.h"

namespace editor_navigate {
GUI_ACTION(FindReferences, "editor_navigate::FindReferences");
GUI_ACTION(GoToDefinition, "editor_navigate::GoToDefinition");
GUI_ACTION(RenameSymbol, "editor_navigate::RenameSymbol");
}  // namespace editor_navigate
