// Cursor movement and selection beyond what the workspace asks (operations.h): vertical
// and page moves, the next occurrence, the line start, the matching bracket, and the
// caret's blink (motion.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "editor/forward.h"
#include "gui/forward.h"
#include "text/buffer.h"

namespace editor {

void move_vertical(Editor& e, std::ptrdiff_t delta, bool select, gui::Context<Editor>& cx);
void select_next_occurrence(Editor& e, gui::Context<Editor>& cx);
void move_line_start(Editor& e, bool select, gui::Context<Editor>& cx);
void jump_to_bracket(Editor& e, gui::Context<Editor>& cx);
// Lines of a page move.
std::size_t page_lines(const Editor& e);
// Restarts the caret blink loop: the caret shows now and first hides 530 ms later.
void restart_blink(Editor& e, gui::Context<Editor>& cx);
void finish_move(Editor& e, gui::Context<Editor>& cx);
// Sets `center_cursor` when `line` lies outside the visible lines (or before a layout).
void center_if_hidden(Editor& e, std::size_t line);

}  // namespace editor
