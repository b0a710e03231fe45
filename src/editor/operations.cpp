// What the workspace asks of an editor, for the files that call it without the class
// (operations.h): each function hands on to the member of the same name.
#include "editor/operations.h"

#include "editor/editor.h"
#include "editor/preload.h"

namespace editor {

gui::Entity<Editor> new_editor(gui::App& app, std::optional<std::filesystem::path> path,
                               std::string_view text, std::filesystem::path root) {
  return app.create<Editor>([&](gui::Context<Editor>& cx) {
    return Editor::create(std::move(path), text, std::move(root), cx);
  });
}

gui::Entity<Editor> new_editor(gui::App& app, Preloaded file, std::filesystem::path root) {
  return app.create<Editor>([&](gui::Context<Editor>& cx) {
    return Editor::create(std::move(file), std::move(root), cx);
  });
}

gui::AnyView view_of(const gui::Entity<Editor>& editor) {
  return gui::AnyView(editor);
}

void key_bindings(gui::App& app) {
  Editor::key_bindings(app);
}

void move_cursor(Editor& editor, text::BufferPos to, bool select, gui::Context<Editor>& cx) {
  editor.move_cursor(to, select, cx);
}

void go_to_position(Editor& editor, text::BufferPos to, gui::Context<Editor>& cx) {
  editor.go_to_position(to, cx);
}

void select_in_line(Editor& editor, std::size_t line, std::size_t start, std::size_t length,
                    gui::Context<Editor>& cx) {
  editor.select_in_line(line, start, length, cx);
}

void select_lines(Editor& editor, std::size_t first, std::size_t last, gui::Context<Editor>& cx) {
  editor.select_lines(first, last, cx);
}

void select_all(Editor& editor, gui::Context<Editor>& cx) {
  editor.select_all(cx);
}

void select_lsp_range(Editor& editor, const lsp::Range& range, gui::Context<Editor>& cx) {
  editor.select_lsp_range(range, cx);
}

void insert_text(Editor& editor, std::string_view text, EditKind kind, gui::Context<Editor>& cx) {
  editor.insert_text(text, kind, cx);
}

void replace_all_text(Editor& editor, std::string_view text, gui::Context<Editor>& cx) {
  editor.replace_all_text(text, cx);
}

std::size_t replace_pattern(Editor& editor, const find::Pattern& pattern, std::string_view text,
                            gui::Context<Editor>& cx) {
  return editor.replace_pattern(pattern, text, cx);
}

void apply_text_edits(Editor& editor, std::vector<lsp::TextEdit> edits, gui::Context<Editor>& cx) {
  editor.apply_text_edits(std::move(edits), cx);
}

void undo(Editor& editor, gui::Context<Editor>& cx) {
  editor.undo(cx);
}

void fix_problem_with_ai(Editor& editor, std::uint32_t start_line, std::uint32_t start_character,
                         std::uint32_t end_line, std::uint32_t end_character,
                         const std::string& instruction, gui::Window& window,
                         gui::Context<Editor>& cx) {
  editor.fix_problem_with_ai(start_line, start_character, end_line, end_character, instruction,
                             window, cx);
}

void retarget(Editor& editor, const std::filesystem::path& old_path,
              const std::filesystem::path& new_path, gui::Context<Editor>& cx) {
  editor.retarget(old_path, new_path, cx);
}

Result<void> save(Editor& editor, gui::Context<Editor>& cx) {
  return editor.save(cx);
}

void save_and_report(Editor& editor, gui::Context<Editor>& cx) {
  editor.save_and_report(cx);
}

bool save_or_prompt(Editor& editor, gui::Window& window, gui::Context<Editor>& cx) {
  return editor.save_or_prompt(window, cx);
}

bool reload_from_disk(Editor& editor, gui::Context<Editor>& cx) {
  return editor.reload_from_disk(cx);
}

bool format_document(Editor& editor, bool on_save, gui::Context<Editor>& cx) {
  return editor.format_document(on_save, cx);
}

void show_notice(Editor& editor, std::string text, bool is_error, gui::Context<Editor>& cx) {
  editor.show_notice(std::move(text), is_error, cx);
}

void open_in_language_server(Editor& editor, gui::Entity<lsp::LanguageServer> server,
                             gui::Context<Editor>& cx) {
  editor.open_in_language_server(std::move(server), cx);
}

void detach_language_server(Editor& editor, gui::Context<Editor>& cx) {
  editor.detach_language_server(cx);
}

void flush_lsp_changes(Editor& editor, gui::Context<Editor>& cx) {
  editor.flush_lsp_changes(cx);
}

}  // namespace editor
