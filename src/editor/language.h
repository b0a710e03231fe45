// The editor's side of its language server: the language id a document is opened with,
// the editor's copies of the server's diagnostics (byte columns, sorted), the hover card
// and the rows it shows. The `Editor` operations that open, sync, refresh and hover live
// in language.cpp; these are the value types and pure helpers they share with the view.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "editor/diagnostic.h"
#include "editor/forward.h"
#include "gui/app.h"
#include "gui/geometry.h"
#include "lsp/diagnostic.h"
#include "lsp/server.h"
#include "text/buffer.h"
#include "ui/icon.h"
#include "ui/markdown/parse.h"

namespace gui {
struct MouseMoveEvent;
}

namespace editor {

// The language id "textDocument/didOpen" carries for a file of the language named
// `language_name` ("C++", "TypeScript"); the extension decides between the C++ and the
// Objective-C ids and picks the React ids.
std::string_view lsp_language_id(const std::filesystem::path& path, std::string_view language_name);

// The position of a (line, UTF-16 column) in the text: the line clamped to the last
// line, the column to the line's length on a character boundary.
text::BufferPos position_from_utf16(const text::Buffer& buffer, std::uint32_t line,
                                    std::uint32_t column);

// True when `pos` lies in the diagnostic's range [start, end).
inline bool covers(const EditorDiagnostic& d, text::BufferPos pos) {
  return d.start <= pos && pos < d.end;
}

// The server's diagnostics converted to the text: UTF-16 columns to byte columns
// (clamped), an empty range widened to one character, sorted by start and then by
// severity (errors first), otherwise in the server's order.
std::vector<EditorDiagnostic> convert_diagnostics(const text::Buffer& buffer,
                                                  std::span<const lsp::Diagnostic> diagnostics);

// The card shown when the pointer rests on a word: the diagnostics under the pointer
// and, once the server answered, its hover text.
struct HoverCard {
  std::vector<EditorDiagnostic> diagnostics;
  // The server's hover text, parsed as markdown.
  std::optional<std::vector<ui::markdown::Block>> contents;
  // The hovered word; empty at the pointer when the pointer is not on a word.
  text::TextRange range;
  // Window coordinates of the word's first character: its left edge, its line's top.
  gui::Point anchor_point;
  // The pointer is over the card itself (set by the card's view).
  bool pointer_inside = false;
};

// One diagnostic row of the hover card: a severity icon in the severity's colour, the
// message, and a grey second line with the source and the code when it has either.
struct HoverRow {
  ui::icon::IconName icon = ui::icon::IconName::alert_circle;
  std::uint32_t icon_color = 0;  // 0xRRGGBB
  std::string message;
  std::optional<std::string> detail;
};

// The size of the rows' icons.
inline constexpr float kHoverIconRem = 0.875f;

// The colour of a severity: error, warning, information, hint.
std::uint32_t severity_icon_color(std::uint8_t severity);

// The rows of the card's diagnostics, in the card's order.
std::vector<HoverRow> hover_rows(const HoverCard& card);

// The editor's link to its server: the document's path, the server, the subscription
// to the server's events, and whether the editor has asked for a new server since
// this one stopped.
struct LspDocument {
  std::filesystem::path path;
  gui::Entity<lsp::LanguageServer> server;
  gui::Subscription subscription;
  bool end_seen = false;
};

// ---- the language server of an editor: language.cpp (render_hover_card:
// hover_card.cpp, apply_text_edits: text_edits.cpp) ----
// The after-edit bookkeeping from the first edited line: diagnostics and recent edit
// lines follow the line delta, the hover card closes, the server sync is scheduled.
void note_buffer_change(Editor& e, std::size_t start_line, gui::Context<Editor>& cx);
// Applies a server's text edits, as a new undo step or joined to the current one.
void apply_text_edits(Editor& e, const std::vector<lsp::TextEdit>& edits, bool join_previous,
                      gui::Context<Editor>& cx);
// Copies the server's diagnostics for the file; redraws only when they changed.
void refresh_diagnostics(Editor& e, gui::Context<Editor>& cx);
// Pointer movement over the text area: extends a drag selection, or schedules,
// keeps or closes the hover card.
void on_mouse_move(Editor& e, const gui::MouseMoveEvent& event, gui::Context<Editor>& cx);
// Opens the hover card at `pos` and asks the server about the word there.
void request_hover(Editor& e, text::BufferPos pos, gui::Context<Editor>& cx);
// Closes the card (redrawing when one was shown) and cancels the hover task.
void close_hover(Editor& e, gui::Context<Editor>& cx);
// The hover card hanging from its word, deferred over the rest of the window; none
// while no card is open.
std::optional<gui::AnyElement> render_hover_card(Editor& e, gui::Window& window,
                                                 gui::Context<Editor>& cx);
// Closes the document in its server and forgets the link and its pending work.
void unlink_language_server(Editor& e, gui::App& app);
void on_server_event(Editor& e, const lsp::ServerEvent& event, gui::Context<Editor>& cx);
// The reply to a hover request for the word `range`, drawn at `anchor`.
void apply_hover_reply(Editor& e, const Result<std::optional<std::string>>& reply,
                       text::TextRange range, gui::Point anchor, gui::Context<Editor>& cx);

}  // namespace editor
