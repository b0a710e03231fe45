// The history beside the edit path (Editor::push_undo and after_edit): redo, snapshot
// restore, the auto-closed closers kept through a step, and the caches measured with the
// text (history.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "editor/forward.h"
#include "gui/forward.h"
#include "text/buffer.h"

namespace editor {

void redo(Editor& e, gui::Context<Editor>& cx);
void restore_snapshot(Editor& e, text::BufferSnapshot snapshot, gui::Context<Editor>& cx);
text::BufferPos position_from_utf16(const Editor& e, std::uint32_t line, std::uint32_t column);
std::uint64_t max_line_columns(Editor& e);
void keep_auto_closed_in_step(Editor& e, text::TextRange replaced, std::string_view text);

}  // namespace editor
