#include <algorithm>

#include "editor/editor.h"
#include "lsp/text_edits.h"

namespace editor {
namespace {

// A server position in the buffer: past the last line is the end of the text, past a
// line's end is that end.
BufferPos buffer_position(const Editor& e, const lsp::Position& pos) {
  if (pos.line >= e.buffer.line_count()) return e.text_end();
  return e.position_from_utf16(pos.line, pos.character.value);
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

void Editor::apply_text_edits(std::vector<lsp::TextEdit> edits, gui::Context<Editor>& cx) {
  if (edits.empty()) return;
  std::vector<TextRange> ranges;
  std::vector<std::string> texts;
  ranges.reserve(edits.size());
  texts.reserve(edits.size());
  BufferPos floor{0, 0};
  for (const lsp::TextEdit& edit : lsp::sorted_edits(std::move(edits))) {
    // An edit overlapping the one before it starts where that one ended.
    const BufferPos start = std::max(buffer_position(*this, edit.range.start), floor);
    const BufferPos end = std::max(buffer_position(*this, edit.range.end), start);
    ranges.push_back({start, end});
    texts.push_back(without_carriage_returns(edit.new_text));
    floor = end;
  }
  replace_ranges(ranges, texts, cx);
  cx.notify();
}

}  // namespace editor
