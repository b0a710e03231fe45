// The editor's find bar actions; each has its record in actions/commands.cpp.
#pragma once

#include "gui/action.h"

namespace editor_find {
GUI_ACTION(CloseFind, "editor_find::CloseFind");
GUI_ACTION(FindNext, "editor_find::FindNext");
GUI_ACTION(FindPrevious, "editor_find::FindPrevious");
GUI_ACTION(OpenFind, "editor_find::OpenFind");
GUI_ACTION(OpenReplace, "editor_find::OpenReplace");
GUI_ACTION(ReplaceAll, "editor_find::ReplaceAll");
GUI_ACTION(ReplaceNext, "editor_find::ReplaceNext");
GUI_ACTION(ToggleCase, "editor_find::ToggleCase");
GUI_ACTION(ToggleRegex, "editor_find::ToggleRegex");
GUI_ACTION(ToggleWord, "editor_find::ToggleWord");
}  // namespace editor_find
