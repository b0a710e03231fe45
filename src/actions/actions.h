// Every user command of the program, each a type without data named "namespace::Name" and
// declared in the header named after its namespace (actions/editor.h holds "editor::…").
// Each has one record in commands.cpp (its label, keys and handling feature), which
// includes this header; a feature includes only the headers of the actions it names.
#pragma once

#include "actions/app.h"
#include "actions/browser.h"
#include "actions/editor.h"
#include "actions/editor_completion.h"
#include "actions/editor_find.h"
#include "actions/editor_format.h"
#include "actions/editor_ghost.h"
#include "actions/editor_inline.h"
#include "actions/editor_navigate.h"
#include "actions/explorer.h"
#include "actions/git.h"
#include "actions/launcher.h"
#include "actions/orvane.h"
#include "actions/palette.h"
#include "actions/saved.h"
#include "actions/selectable.h"
#include "actions/terminal.h"
#include "actions/terminal_ai.h"
#include "actions/text_input.h"
