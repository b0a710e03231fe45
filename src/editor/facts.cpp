// What an editor holds, for the files that read it without the class (facts.h).
#include "editor/facts.h"

#include <algorithm>

#include "editor/editor.h"
#include "text/utf8.h"

namespace editor {

const std::optional<std::filesystem::path>& path_of(const Editor& editor) {
  return editor.path;
}

const text::Buffer& buffer_of(const Editor& editor) {
  return editor.buffer;
}

std::uint64_t revision_of(const Editor& editor) {
  return editor.revision;
}

bool is_modified(const Editor& editor) {
  // Compares revision numbers, not text, and a difference in either direction counts as modified.
  return editor.revision != editor.saved_revision;
}

const syntax::Language* language_of(const Editor& editor) {
  return editor.language;
}

const std::string& indent_unit_of(const Editor& editor) {
  return editor.indent_unit;
}

std::string_view line_text(const Editor& editor, std::size_t line) {
  // A line past the end reads as empty, so callers need no range check.
  return editor.buffer.line(line).value_or(std::string_view());
}

BufferPos line_end(const Editor& editor, std::size_t line) {
  return {line, line_text(editor, line).size()};
}

BufferPos text_end(const Editor& editor) {
  // Relies on the buffer having at least one line: the subtraction is unsigned and would wrap at
  // zero.
  return line_end(editor, editor.buffer.line_count() - 1);
}

std::string display_path(const Editor& e) {
  if (!e.path) return "Untitled";
  std::filesystem::path shown = *e.path;
  if (!e.root.empty()) {
    // Works on the path's names alone, without touching the disk. A result that is empty or starts
    // with ".." means the file isn't under the root, and the full path stays.
    auto relative = e.path->lexically_relative(e.root);
    if (!relative.empty() && *relative.begin() != "..") shown = relative;
  }
  return text::to_utf8_lossy(shown.string());
}

text::BufferPos cursor_of(const Editor& editor) {
  return editor.cursor;
}

text::BufferPos anchor_of(const Editor& editor) {
  return editor.anchor;
}

bool has_selection(const Editor& editor) {
  return editor.cursor != editor.anchor;
}

BufferPos selection_start(const Editor& editor) {
  return std::min(editor.cursor, editor.anchor);
}

BufferPos selection_end(const Editor& editor) {
  return std::max(editor.cursor, editor.anchor);
}

TextRange selection(const Editor& editor) {
  return {selection_start(editor), selection_end(editor)};
}

std::pair<std::size_t, std::size_t> selected_lines(const Editor& e) {
  BufferPos start = selection_start(e);
  BufferPos end = selection_end(e);
  std::size_t last = end.line;
  if (end.column == 0 && end.line > start.line) --last;
  return {start.line, last};
}

std::string cursor_status(const Editor& e) {
  // The cursor's column is a byte offset, so the text before it is counted in characters and one
  // is added: after three ASCII letters the status says Col 4. substr clips a column past the
  // line's end to the whole line.
  std::string status =
      "Ln " + std::to_string(e.cursor.line + 1) + ", Col " +
      std::to_string(char_count(line_text(e, e.cursor.line).substr(0, e.cursor.column)) + 1);
  if (has_selection(e))
    status +=
        " (" + std::to_string(char_count(e.buffer.text_in_range(selection(e)))) + " selected)";
  return status;
}

const gui::FocusHandle& focus_handle_of(const Editor& editor) {
  return editor.focus_handle;
}

bool is_focused(const Editor& editor) {
  return editor.focused;
}

const std::optional<LspDocument>& lsp_document_of(const Editor& editor) {
  return editor.lsp_document;
}

const std::optional<Notice>& notice_of(const Editor& editor) {
  return editor.notice;
}

}  // namespace editor
