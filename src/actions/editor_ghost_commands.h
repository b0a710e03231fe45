// The editor's inline suggestions actions; each has its record in actions/commands.cpp.
#pragma once

#include "gui/action.h"

namespace editor_ghost {
GUI_ACTION(AcceptSuggestion, "editor_ghost::AcceptSuggestion");
GUI_ACTION(AcceptSuggestionWord, "editor_ghost::AcceptSuggestionWord");
GUI_ACTION(DismissSuggestion, "editor_ghost::DismissSuggestion");
GUI_ACTION(Suggest, "editor_ghost::Suggest");
}  // namespace editor_ghost
