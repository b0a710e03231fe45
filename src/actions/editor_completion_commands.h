// The editor's completion menu actions; each has its record in actions/commands.cpp.
#pragma once

#include "gui/action.h"

namespace editor_completion {
GUI_ACTION(CompleteAccept, "editor_completion::CompleteAccept");
GUI_ACTION(CompleteDismiss, "editor_completion::CompleteDismiss");
GUI_ACTION(CompleteNext, "editor_completion::CompleteNext");
GUI_ACTION(CompletePageDown, "editor_completion::CompletePageDown");
GUI_ACTION(CompletePageUp, "editor_completion::CompletePageUp");
GUI_ACTION(CompletePrevious, "editor_completion::CompletePrevious");
GUI_ACTION(TriggerCompletion, "editor_completion::TriggerCompletion");
}  // namespace editor_completion
