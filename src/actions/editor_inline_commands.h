// The editor's inline AI edit actions; each has its record in actions/commands.cpp.
#pragma once

#include "gui/action.h"

namespace editor_inline {
GUI_ACTION(InlineAccept, "editor_inline::InlineAccept");
GUI_ACTION(InlineAi, "editor_inline::InlineAi");
}  // namespace editor_inline
