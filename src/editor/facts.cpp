// What an editor holds, for the files that read it without the class (facts.h).
#include "editor/facts.h"

#include "editor/editor.h"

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
  return editor.is_modified();
}

const syntax::Language* language_of(const Editor& editor) {
  return editor.language;
}

const std::string& indent_unit_of(const Editor& editor) {
  return editor.indent_unit;
}

text::BufferPos cursor_of(const Editor& editor) {
  return editor.cursor;
}

text::BufferPos anchor_of(const Editor& editor) {
  return editor.anchor;
}

bool has_selection(const Editor& editor) {
  return editor.has_selection();
}

std::pair<std::size_t, std::size_t> selected_lines(const Editor& editor) {
  return editor.selected_lines();
}

std::string cursor_status(const Editor& editor) {
  return editor.cursor_status();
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
