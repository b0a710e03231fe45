// Every user command of the program, each a type without data named "namespace::Name" and
// declared in the header named after its namespace (actions/editor_commands.h holds
// "editor::…").
// Each has one record in commands.cpp (its label, keys and handling feature), which
// includes this header; a feature includes only the headers of the actions it names.
#pragma once

#include "actions/app_commands.h"
#include "actions/browser_commands.h"
#include "actions/editor_commands.h"
#include "actions/editor_completion_commands.h"
#include "actions/editor_find_commands.h"
#include "actions/editor_format_commands.h"
#include "actions/editor_ghost_commands.h"
#include "actions/editor_inline_commands.h"
#include "actions/editor_navigate_commands.h"
#include "actions/explorer_commands.h"
#include "actions/git_commands.h"
#include "actions/launcher_commands.h"
#include "actions/orvane_commands.h"
#include "actions/palette_commands.h"
#include "actions/saved_commands.h"
#include "actions/selectable_commands.h"
#include "actions/terminal_ai_commands.h"
#include "actions/terminal_commands.h"
#include "actions/text_input_commands.h"
