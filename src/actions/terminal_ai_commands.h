// The terminal's Ask AI action; it has its record in actions/commands.cpp.
#pragma once

#include "gui/action.h"

namespace terminal_ai {
GUI_ACTION(AskAi, "terminal_ai::AskAi");
}  // namespace terminal_ai
