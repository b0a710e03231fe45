// What the workspace asks of an editor: making one and showing it, its key bindings,
// selecting, the edits and saves it is told to make, and its link to a language server.
// A file that only makes editors, routes files to them or tells them what to do includes
// this (and `facts.h` for what they hold) instead of `editor.h` or the headers of the
// editor's topics, which name what these are made of. Each group names the .cpp that
// defines it; the calls run inside an update of the editor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "editor/forward.h"
#include "gui/entity.h"
#include "gui/forward.h"
#include "text/buffer.h"

namespace lsp {
class LanguageServer;
struct Range;
struct TextEdit;
}  // namespace lsp

namespace editor::find {
class Pattern;
}

namespace editor {

struct Preloaded;

// The kind of an edit in the undo history; edits of one kind within 900 ms merge into
// one step, `Command` edits never do.
enum class EditKind : std::uint8_t { Typing = 0, Deleting = 1, Command = 2 };

// ---- making one and showing it: operations.cpp (key_bindings: keys.cpp) ----
// The editor of a file's text (or of a new file without a path) in the project folder
// `root`, as a new entity.
gui::Entity<Editor> new_editor(gui::App& app, std::optional<std::filesystem::path> path,
                               std::string_view text, std::filesystem::path root);
// The same for a file made ready ahead (`take_preloaded`).
gui::Entity<Editor> new_editor(gui::App& app, Preloaded file, std::filesystem::path root);
// The editor as a view of the window's element tree.
gui::AnyView view_of(const gui::Entity<Editor>& editor);
// Registers the default key bindings of the editor, once at start-up.
void key_bindings(gui::App& app);

// ---- the cursor and the selection: motion.cpp (select_in_line: find_state.cpp,
// select_lsp_range: navigate.cpp) ----
void move_cursor(Editor& editor, text::BufferPos to, bool select, gui::Context<Editor>& cx);
void go_to_position(Editor& editor, text::BufferPos to, gui::Context<Editor>& cx);
void select_in_line(Editor& editor, std::size_t line, std::size_t start, std::size_t length,
                    gui::Context<Editor>& cx);
void select_lines(Editor& editor, std::size_t first, std::size_t last, gui::Context<Editor>& cx);
void select_all(Editor& editor, gui::Context<Editor>& cx);
void select_lsp_range(Editor& editor, const lsp::Range& range, gui::Context<Editor>& cx);

// ---- edits: history.cpp (replace_pattern: find_state.cpp, apply_text_edits:
// text_edits.cpp, fix_problem_with_ai: inline_edit.cpp) ----
// Replaces the selection by `text` as one edit of `kind`.
void insert_text(Editor& editor, std::string_view text, EditKind kind, gui::Context<Editor>& cx);
void replace_all_text(Editor& editor, std::string_view text, gui::Context<Editor>& cx);
// Replaces every match of `pattern` by `text` as one undo step; the count replaced.
std::size_t replace_pattern(Editor& editor, const find::Pattern& pattern, std::string_view text,
                            gui::Context<Editor>& cx);
// A language server's edits applied in place as one undo step; the file is not saved.
void apply_text_edits(Editor& editor, std::vector<lsp::TextEdit> edits, gui::Context<Editor>& cx);
void undo(Editor& editor, gui::Context<Editor>& cx);
// Cancels an open inline edit and starts one of the item around the problem at the
// language-server range with `instruction`.
void fix_problem_with_ai(Editor& editor, std::uint32_t start_line, std::uint32_t start_character,
                         std::uint32_t end_line, std::uint32_t end_character,
                         const std::string& instruction, gui::Window& window,
                         gui::Context<Editor>& cx);

// ---- the file: save.cpp (retarget and show_notice: editor.cpp, save, save_and_report
// and format_document: format.cpp) ----
// Rewrites the root and the path after `old_path` was moved to `new_path` on disk.
void retarget(Editor& editor, const std::filesystem::path& old_path,
              const std::filesystem::path& new_path, gui::Context<Editor>& cx);
// Writes to the file's path; the message when there is none or the write failed.
Result<void> save(Editor& editor, gui::Context<Editor>& cx);
// `save`, reporting a failure as the editor's notice.
void save_and_report(Editor& editor, gui::Context<Editor>& cx);
// Saving from the close prompt: true when the file was written.
bool save_or_prompt(Editor& editor, gui::Window& window, gui::Context<Editor>& cx);
// Takes the file's text from disk unless the editor is modified; true when it did.
bool reload_from_disk(Editor& editor, gui::Context<Editor>& cx);
// Starts formatting the document; true when a request is pending afterwards.
bool format_document(Editor& editor, bool on_save, gui::Context<Editor>& cx);
void show_notice(Editor& editor, std::string text, bool is_error, gui::Context<Editor>& cx);
// Writes the buffer's text to `to` with the platform's safe writer, as a save does. Running
// out of memory while the text is gathered is a failed save with its sentence, not the
// program's end.
Result<void> write_text_of(const text::Buffer& buffer, const std::filesystem::path& to);

// ---- the language server: language.cpp ----
// Opens the file in `server` (closing it in any previous one) and takes its diagnostics.
void open_in_language_server(Editor& editor, gui::Entity<lsp::LanguageServer> server,
                             gui::Context<Editor>& cx);
// Closes the document in its server, drops the link and the pending requests.
void detach_language_server(Editor& editor, gui::Context<Editor>& cx);
// Sends the whole text when the server's copy is behind.
void flush_lsp_changes(Editor& editor, gui::Context<Editor>& cx);

}  // namespace editor
