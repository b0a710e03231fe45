// What an editor holds, read through functions rather than the class: the file, the
// text and its language, the cursor and selection, the focus, the server link and the
// notice. A file that only reads these of an editor (the tab bar, the status bar, the
// panels that look for a file's editor) includes this instead of `editor.h`, so touching
// the editor's class rebuilds the editor and what drives it, not every reader (facts.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "editor/forward.h"
#include "gui/forward.h"
#include "text/buffer.h"

namespace syntax {
struct Language;
}

namespace editor {

struct LspDocument;
struct Notice;

// ---- the file ----
const std::optional<std::filesystem::path>& path_of(const Editor& editor);
const text::Buffer& buffer_of(const Editor& editor);
// Bumped by every edit.
std::uint64_t revision_of(const Editor& editor);
bool is_modified(const Editor& editor);
// The file's language; none for plain text.
const syntax::Language* language_of(const Editor& editor);
const std::string& indent_unit_of(const Editor& editor);
// A line's text without its line break; empty past the last line.
std::string_view line_text(const Editor& editor, std::size_t line);
text::BufferPos line_end(const Editor& editor, std::size_t line);
text::BufferPos text_end(const Editor& editor);
// The path relative to the project root, else the whole path; "Untitled" without one.
std::string display_path(const Editor& editor);

// ---- the cursor and the selection ----
text::BufferPos cursor_of(const Editor& editor);
text::BufferPos anchor_of(const Editor& editor);
bool has_selection(const Editor& editor);
text::BufferPos selection_start(const Editor& editor);
text::BufferPos selection_end(const Editor& editor);
// The ordered selection as a range.
text::TextRange selection(const Editor& editor);
// The first and last line of the selected line block.
std::pair<std::size_t, std::size_t> selected_lines(const Editor& editor);
// The cursor's place as the status bar shows it.
std::string cursor_status(const Editor& editor);

// ---- the view ----
const gui::FocusHandle& focus_handle_of(const Editor& editor);
// The editor's text area holds the window's focus, as the editor last heard.
bool is_focused(const Editor& editor);

// ---- the language server and the status message ----
// The document's link to its server (language.h), none while no server has it.
const std::optional<LspDocument>& lsp_document_of(const Editor& editor);
// The transient message shown in the status area (notice.h), none while none shows.
const std::optional<Notice>& notice_of(const Editor& editor);

}  // namespace editor
