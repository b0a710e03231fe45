// The editing commands that the editor's keys run (keys.cpp): the line commands, newline
// with automatic indentation, comment toggling, indent and outdent, the deletions, and
// cut, copy and paste, as functions over the editor (editing.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "editor/forward.h"
#include "gui/forward.h"
#include "text/buffer.h"

namespace editor {

void delete_line(Editor& e, gui::Context<Editor>& cx);
void move_line(Editor& e, bool up, gui::Context<Editor>& cx);
void duplicate_line(Editor& e, bool down, gui::Context<Editor>& cx);
void new_line_above(Editor& e, gui::Context<Editor>& cx);
void new_line_below(Editor& e, gui::Context<Editor>& cx);
void newline(Editor& e, gui::Context<Editor>& cx);
void toggle_comment(Editor& e, gui::Context<Editor>& cx);
void indent(Editor& e, gui::Context<Editor>& cx);
void outdent(Editor& e, gui::Context<Editor>& cx);
// Delete, DeleteWordLeft, DeleteWordRight and DeleteToLineStart: the selection, or
// from the cursor to `other_end` when nothing is selected.
void delete_to(Editor& e, text::BufferPos other_end, gui::Context<Editor>& cx);
void copy(Editor& e, gui::Context<Editor>& cx);
void cut(Editor& e, gui::Context<Editor>& cx);
void paste(Editor& e, gui::Context<Editor>& cx);
bool line_starts_with_closer(const Editor& e, std::size_t line);

}  // namespace editor
