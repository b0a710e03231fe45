// Applying a language server's edits to the editor's text: sorted by position, applied
// last to first, with the cursor and the selection moved along.
#include <algorithm>

#include "editor/editor.h"
#include "editor/history.h"
#include "editor/language.h"
#include "lsp/text_edits.h"

namespace editor {
namespace {

// A server position in the buffer: past the last line is the end of the text, past a
// line's end is that end.
BufferPos buffer_position(const Editor& e, const lsp::Position& pos) {
  if (pos.line >= e.buffer.line_count()) return text_end(e);
  return position_from_utf16(e, pos.line, pos.character.value);
}

// The buffer keeps lines without their "\r", so inserted text must not bring one back.
std::string without_carriage_returns(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

}  // namespace

void apply_text_edits(Editor& e, std::vector<lsp::TextEdit> edits, gui::Context<Editor>& cx) {
  apply_text_edits(e, edits, false, cx);
}

void apply_text_edits(Editor& e, const std::vector<lsp::TextEdit>& edits, bool join_previous,
                      gui::Context<Editor>& cx) {
  if (edits.empty()) return;
  struct ByteEdit {
    BufferPos start, end;
    std::string text;
  };
  std::vector<ByteEdit> byte_edits;
  byte_edits.reserve(edits.size());
  BufferPos floor{0, 0};
  for (const lsp::TextEdit& edit : lsp::sorted_edits(edits)) {
    // An edit overlapping the one before it starts where that one ended.
    const BufferPos start = std::max(buffer_position(e, edit.range.start), floor);
    const BufferPos end = std::max(buffer_position(e, edit.range.end), start);
    byte_edits.push_back({start, end, without_carriage_returns(edit.new_text)});
    floor = end;
  }
  if (join_previous) {
    e.redo_stack.clear();
  } else {
    e.push_undo(EditKind::Command, cx);
  }
  // Last in the document first; of edits sharing a start the later in the list goes
  // first, so that their texts end up in list order.
  for (auto it = byte_edits.rbegin(); it != byte_edits.rend(); ++it) {
    const ByteEdit& edit = *it;
    e.buffer.delete_range({edit.start, edit.end});
    const BufferPos new_end = e.buffer.insert(edit.start, edit.text);
    for (BufferPos* p : {&e.cursor, &e.anchor}) {
      if (*p <= edit.start) continue;
      if (*p < edit.end) {
        *p = edit.start;
        continue;
      }
      const BufferPos old = *p;
      p->line = old.line + new_end.line - edit.end.line;
      if (old.line == edit.end.line) p->column = old.column - edit.end.column + new_end.column;
    }
  }
  e.auto_closed.clear();
  e.after_edit(byte_edits.front().start.line, cx);
  e.longest_line_valid = false;
  cx.notify();
}

}  // namespace editor
