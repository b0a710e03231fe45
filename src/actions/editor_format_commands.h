// The editor's formatting actions; each has its record in actions/commands.cpp.
#pragma once

#include "gui/action.h"

namespace editor_format {
GUI_ACTION(FormatDocument, "editor_format::FormatDocument");
}  // namespace editor_format
