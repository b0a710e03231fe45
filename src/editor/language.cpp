// The editor's conversation with its language server: opening and closing the document,
// the debounced whole-text sync, the diagnostics copied from the server and moved with
// edits, the recent edit lines, and the hover card with its 380 ms rest.
#include "editor/language.h"

#include <algorithm>
#include <cstddef>

#include "editor/complete.h"
#include "editor/editor.h"
#include "editor/inline_edit.h"
#include "editor/overlays.h"
#include "editor/pointer.h"
#include "editor/server_markdown.h"
#include "editor/tasks.h"
#include "lsp/position.h"
#include "text/unicode.h"
#include "text/utf8.h"
#include "ui/theme.h"

namespace editor {

namespace {

// After the last edit the server gets the whole text this much later.
constexpr gui::Duration kSyncDelay = gui::milliseconds(60);
// Server-wide changes redraw at most this often.
constexpr gui::Duration kRepaintDelay = gui::milliseconds(100);
// The pointer rests this long on a character before the card opens.
constexpr gui::Duration kHoverDelay = gui::milliseconds(380);
// A ninth remembered line pushes out the oldest one.
constexpr std::size_t kRecentEditLines = 8;
// An edit this close to a remembered line replaces it.
constexpr std::size_t kRecentEditReach = 2;

// Changes only the letters A to Z, so the bytes of multi-byte UTF-8 characters pass through as
// they are.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The extension without its dot, lower-cased; empty when there is none or it is not UTF-8.
std::string extension_of(const std::filesystem::path& path) {
  // The standard library's extension starts with its dot, which is cut off below; a name such as
  // ".m" counts as a stem and has no extension.
  std::string ext = path.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  if (!text::is_valid_utf8(ext)) return {};
  return ascii_lower(ext);
}

// `line` moved by the line delta of an edit at `edited`: lines after it shift, but
// never above the edited line.
std::size_t shift_line(std::size_t line, std::size_t edited, std::ptrdiff_t delta) {
  if (line <= edited) return line;
  std::ptrdiff_t moved = static_cast<std::ptrdiff_t>(line) + delta;
  return std::max(edited, static_cast<std::size_t>(std::max<std::ptrdiff_t>(moved, 0)));
}

// Looks only at the character at `column`, not at the one before it, so the caller has to pass the
// start of a word range. The end of the line gives false.
bool is_word_start(std::string_view line, std::size_t column) {
  if (column >= line.size()) return false;
  return text::char_class(text::decode_at(line, column).code_point) == text::CharClass::Word;
}

// Each edit puts a new one of these in `lsp_sync_task` in place of the waiting one, so a burst of
// typing ends in a single sync. The editor is held weakly, so a pending sync does not keep it
// alive.
gui::Task<> sync_later(gui::WeakEntity<Editor> self, gui::App& app) {
  auto delay = app.timer(kSyncDelay);
  co_await delay;
  self.update(app, [](Editor& e, gui::Context<Editor>& cx) { flush_lsp_changes(e, cx); });
}

// A throttle, not a debounce: the first event starts the wait and later ones share it. The slot is
// emptied before the redraw because `on_server_event` starts no new wait while a task is pending
// there.
gui::Task<> repaint_later(gui::WeakEntity<Editor> self, gui::App& app) {
  auto delay = app.timer(kRepaintDelay);
  co_await delay;
  self.update(app, [](Editor& e, gui::Context<Editor>& cx) {
    e.lsp_repaint_task = {};
    cx.notify();
  });
}

// The position is taken by value, since the coroutine outlives the mouse event. What lies under it
// is looked up only after the rest, in the text of that moment.
gui::Task<> hover_later(BufferPos pos, gui::WeakEntity<Editor> self, gui::App& app) {
  auto delay = app.timer(kHoverDelay);
  co_await delay;
  self.update(app, [&](Editor& e, gui::Context<Editor>& cx) { request_hover(e, pos, cx); });
}

}  // namespace

// The language name decides and the extension only refines it: "C++" with "a.mm" gives
// "objective-cpp", with "a.cc" it gives "cpp". The returned views point at string literals, so
// they stay valid after `ext` is gone.
std::string_view lsp_language_id(const std::filesystem::path& path,
                                 std::string_view language_name) {
  const std::string ext = extension_of(path);
  if (language_name == "C") return "c";
  if (language_name == "C++") {
    if (ext == "m") return "objective-c";
    if (ext == "mm") return "objective-cpp";
    return "cpp";
  }
  if (language_name == "TypeScript") return ext == "tsx" ? "typescriptreact" : "typescript";
  if (language_name == "JavaScript") return ext == "jsx" ? "javascriptreact" : "javascript";
  // Languages whose id depends on the name alone. A name found neither here nor above is opened as
  // plain text.
  static constexpr std::pair<std::string_view, std::string_view> kFixed[] = {
      {"Go", "go"},       {"Lua", "lua"},           {"Luau", "luau"},     {"Rust", "rust"},
      {"Swift", "swift"}, {"Shell", "shellscript"}, {"Python", "python"},
  };
  for (const auto& [name, id] : kFixed)
    if (name == language_name) return id;
  return "plaintext";
}

BufferPos position_from_utf16(const Buffer& buffer, std::uint32_t line, std::uint32_t column) {
  std::size_t l = std::min<std::size_t>(line, buffer.line_count() - 1);
  return {l, byte_column(buffer.line(l).value_or(std::string_view()), Utf16Offset{column})};
}

std::vector<EditorDiagnostic> convert_diagnostics(const Buffer& buffer,
                                                  std::span<const lsp::Diagnostic> diagnostics) {
  std::vector<EditorDiagnostic> out;
  out.reserve(diagnostics.size());
  for (const lsp::Diagnostic& d : diagnostics) {
    BufferPos start =
        position_from_utf16(buffer, d.range.start.line, d.range.start.character.value);
    BufferPos end = position_from_utf16(buffer, d.range.end.line, d.range.end.character.value);
    // An empty range would never satisfy `covers` and would draw no underline, so it takes in a
    // neighbouring character. In a line of ten ASCII characters an empty range at column 4 becomes
    // [4, 5) and one at column 10 becomes [9, 10). On an empty line it stays empty.
    if (start == end) {
      std::size_t length = buffer.line(start.line)->size();
      if (start.column < length) {
        BufferPos next = buffer.next_grapheme(start);
        // The next grapheme may already belong to the following line; the range must not cross the
        // line break.
        if (next.line == start.line) end = next;
      } else if (start.column > 0) {
        start = buffer.prev_grapheme(start);
      }
    }
    out.push_back({d.message, d.source, d.code, start, end, d.unnecessary,
                   static_cast<std::uint8_t>(d.severity)});
  }
  // Stable, so entries with the same start and severity keep the server's order, and an unchanged
  // list converts to an equal one, which `refresh_diagnostics` relies on to skip a redraw.
  std::stable_sort(out.begin(), out.end(),
                   [](const EditorDiagnostic& a, const EditorDiagnostic& b) {
                     if (a.start != b.start) return a.start < b.start;
                     return a.severity < b.severity;
                   });
  return out;
}

// The default branch takes errors and also numbers outside the known severities, so an unknown one
// shows up as an error.
std::uint32_t severity_icon_color(std::uint8_t severity) {
  switch (severity) {
    case kSeverityWarning:
      return ui::theme::diagnostic_warning;
    case kSeverityInformation:
      return ui::theme::diagnostic_info;
    case kSeverityHint:
      return ui::theme::text_dim;
    default:
      return ui::theme::diagnostic_error;
  }
}

std::vector<HoverRow> hover_rows(const HoverCard& card) {
  std::vector<HoverRow> rows;
  for (const EditorDiagnostic& d : card.diagnostics) {
    HoverRow row;
    // The shape only tells errors from the rest; warnings, information and hints share the
    // triangle and differ by colour.
    row.icon = d.severity == kSeverityError ? ui::icon::IconName::alert_circle
                                            : ui::icon::IconName::alert_triangle;
    row.icon_color = severity_icon_color(d.severity);
    row.message = d.message;
    // The two bytes are a middle dot in UTF-8, set between source and code. With just one of them
    // it stands alone, and with neither `detail` stays unset, so the row has no second line.
    if (d.source && d.code) {
      row.detail = *d.source + " \xC2\xB7 " + *d.code;
    } else if (d.source || d.code) {
      row.detail = d.source ? *d.source : *d.code;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// ---- the link ----

void open_in_language_server(Editor& e, gui::Entity<lsp::LanguageServer> server,
                             gui::Context<Editor>& cx) {
  if (!e.path) return;
  // Closes the document in the previous server first, so the editor is never linked to two, and
  // drops that server's diagnostics before the new ones arrive.
  detach_language_server(e, cx);
  const std::string_view language_id = lsp_language_id(*e.path, e.language->name);
  server.update(cx.app(), [&](lsp::LanguageServer& s, gui::Context<lsp::LanguageServer>&) {
    s.did_open(*e.path, language_id, e.buffer);
  });
  gui::Subscription subscription = cx.subscribe<lsp::ServerEvent>(
      server, [](Editor& e, gui::Entity<lsp::LanguageServer>, const lsp::ServerEvent& event,
                 gui::Context<Editor>& ecx) { on_server_event(e, event, ecx); });
  // The server handle moves into the link here, so the lines below reach it through
  // `lsp_document`. The subscription is stored beside it and goes away with the link.
  e.lsp_document = LspDocument{*e.path, std::move(server), std::move(subscription)};
  // A server that had already stopped when it was linked counts as seen, so its events do not ask
  // for a replacement; the next edit does that in `note_buffer_change`.
  e.lsp_document->end_seen = e.lsp_document->server.read(cx.app()).process_ended();
  // The server may already hold diagnostics for this file, so they are copied now instead of at
  // the next event.
  refresh_diagnostics(e, cx);
}

void detach_language_server(Editor& e, gui::Context<Editor>& cx) {
  if (!e.lsp_document) return;
  // Tells the server and drops the pending tasks. It gets no editor context and so cannot redraw,
  // which is why the visible remains are cleared here.
  unlink_language_server(e, cx.app());
  // Diagnostics of a server the editor no longer hears from would never be corrected.
  e.diagnostics.clear();
  close_hover(e, cx);
  close_completions(e, cx);
  cx.notify();
}

void unlink_language_server(Editor& e, gui::App& app) {
  if (!e.lsp_document) return;
  // The link leaves the editor before the server is called, so an event handled from then on finds
  // no document and returns. The local copy keeps the path and the server handle alive for
  // `did_close`.
  LspDocument document = std::move(*e.lsp_document);
  e.lsp_document.reset();
  document.server.update(app, [&](lsp::LanguageServer& s, gui::Context<lsp::LanguageServer>&) {
    s.did_close(document.path);
  });
  e.lsp_dirty = false;
  e.lsp_sync_task = {};
  e.lsp_repaint_task = {};
  e.hover_task = {};
}

// Diagnostics for this file are copied at once; other changes lead either to a request for a new
// server, once per link, or to a throttled redraw.
void on_server_event(Editor& e, const lsp::ServerEvent& event, gui::Context<Editor>& cx) {
  if (!e.lsp_document) return;
  if (event.kind == lsp::ServerEvent::Kind::DiagnosticsChanged) {
    if (same_file_path(event.path, e.lsp_document->path)) refresh_diagnostics(e, cx);
    return;
  }
  if (!e.lsp_document->end_seen) {
    const lsp::LanguageServer& server = e.lsp_document->server.read(cx.app());
    if (server.process_ended()) {
      e.lsp_document->end_seen = true;
      e.diagnostics.clear();
      // The status bar's item says it stopped; the workspace starts it again at once
      // (within its limit) and links this editor to the new one.
      cx.emit(EditorEvent{EditorEvent::ServerNeeded{}});
      cx.notify();
      return;
    }
  }
  if (e.lsp_repaint_task.is_pending()) return;
  e.lsp_repaint_task = start_task(repaint_later(cx.weak_self(), cx.app()));
}

// ---- sync ----

void note_buffer_change(Editor& e, std::size_t start_line, gui::Context<Editor>& cx) {
  follow_inline_edit(e);
  const std::size_t lines = e.buffer.line_count();
  // The delta is counted from the previous call, so this has to run once after each buffer change,
  // before the next one. Growing from 100 to 103 lines gives +3, which moves what lies below
  // `start_line`.
  const std::ptrdiff_t delta =
      static_cast<std::ptrdiff_t>(lines) - static_cast<std::ptrdiff_t>(e.synced_line_count);
  e.synced_line_count = lines;
  if (delta != 0) {
    for (EditorDiagnostic& d : e.diagnostics) {
      d.start.line = shift_line(d.start.line, start_line, delta);
      d.end.line = shift_line(d.end.line, start_line, delta);
    }
  }
  for (std::size_t& line : e.recent_edit_lines) line = shift_line(line, start_line, delta);
  std::erase_if(e.recent_edit_lines, [&](std::size_t line) {
    return (line > start_line ? line - start_line : start_line - line) <= kRecentEditReach;
  });
  e.recent_edit_lines.push_back(start_line);
  if (e.recent_edit_lines.size() > kRecentEditLines) e.recent_edit_lines.pop_front();
  // Only lines were shifted above, not columns, and the edit may have shortened a line or removed
  // the last ones, so both ends are brought back into the text.
  for (EditorDiagnostic& d : e.diagnostics) {
    d.start = e.buffer.clamp_position(d.start);
    d.end = e.buffer.clamp_position(d.end);
  }
  // The card's range and anchor belong to the text before the edit, and so does a hover request
  // still under way.
  e.hover.reset();
  e.hover_task = {};
  if (!e.lsp_document) return;
  // A stopped server gets no sync. The text is not marked dirty either, because linking to a new
  // server sends the whole buffer with `did_open`.
  if (e.lsp_document->server.read(cx.app()).process_ended()) {
    // The workspace starts the server anew (within its limit) and links this editor.
    cx.emit(EditorEvent{EditorEvent::ServerNeeded{}});
    return;
  }
  e.lsp_dirty = true;
  e.lsp_sync_task = start_task(sync_later(cx.weak_self(), cx.app()));
}

// Runs when the delay ends, and also directly before a request that needs the server to know the
// current text. A second call without an edit in between does nothing.
void flush_lsp_changes(Editor& e, gui::Context<Editor>& cx) {
  if (!e.lsp_document || !e.lsp_dirty) return;
  e.lsp_dirty = false;
  e.lsp_sync_task = {};
  e.lsp_document->server.update(cx.app(),
                                [&](lsp::LanguageServer& s, gui::Context<lsp::LanguageServer>&) {
                                  s.did_change(e.lsp_document->path, e.buffer);
                                });
}

// ---- diagnostics ----

void refresh_diagnostics(Editor& e, gui::Context<Editor>& cx) {
  if (!e.lsp_document) return;
  // Stays empty when the server lists nothing for this file, and the editor's own copies are then
  // cleared.
  std::span<const lsp::Diagnostic> published;
  for (const auto& [document, list] : e.lsp_document->server.read(cx.app()).diagnostics()) {
    if (same_file_path(document, e.lsp_document->path)) {
      published = list;
      break;
    }
  }
  std::vector<EditorDiagnostic> converted = convert_diagnostics(e.buffer, published);
  if (converted == e.diagnostics) return;
  e.diagnostics = std::move(converted);
  cx.notify();
}

// ---- hover ----

void close_hover(Editor& e, gui::Context<Editor>& cx) {
  const bool shown = e.hover.has_value();
  e.hover.reset();
  e.hover_task = {};
  if (shown) cx.notify();
}

void on_mouse_move(Editor& e, const gui::MouseMoveEvent& event, gui::Context<Editor>& cx) {
  // A held button belongs to the press's gesture (the selection drag).
  if (event.pressed_button) return;
  // An open completion list suppresses hovering, and a pointer inside the card must not close it.
  if (!e.layout || e.completion || (e.hover && e.hover->pointer_inside)) return;
  // An open inline prompt holds the pointer's attention until a click sets it aside.
  if (*e.inline_edit && !(*e.inline_edit)->detached) return;
  const gui::Point p = event.position;
  if (!e.layout->bounds.contains(p) || p.x < e.layout->text_origin_x) {
    close_hover(e, cx);
    return;
  }
  const BufferPos pos = position_for_point(e, p);
  // The pointer can be to the right of the line's last character, where there is nothing to hover.
  const bool on_character = pos.column < line_text(e, pos.line).size();
  // Moving within the hovered word keeps its card. A card opened off a word has an empty range,
  // which contains no position, so the next move closes it.
  if (on_character && e.hover && e.hover->range.start <= pos && pos < e.hover->range.end) return;
  close_hover(e, cx);
  // `close_hover` has just dropped the previous task, so the rest starts over with each move that
  // gets this far.
  if (on_character) e.hover_task = start_task(hover_later(pos, cx.weak_self(), cx.app()));
}

void request_hover(Editor& e, BufferPos pos, gui::Context<Editor>& cx) {
  if (!e.layout) return;
  const std::string_view text = line_text(e, pos.line);
  const TextRange word = e.buffer.word_range_at(pos);
  const bool on_word = is_word_start(text, word.start.column) && word.start.line == pos.line;
  const TextRange range = on_word ? word : TextRange{pos, pos};

  std::vector<EditorDiagnostic> under;
  for (const EditorDiagnostic& d : e.diagnostics)
    if (covers(d, pos)) under.push_back(d);

  // Without a place for the word in the current layout there is nowhere to hang a card, and no
  // request is sent.
  std::optional<gui::Point> anchor = line_point(e, range.start.line, range.start.column);
  if (!anchor) return;
  // The rows of a suggestion push the lines below it down; the anchor has to move by the same
  // height.
  if (e.layout->ghost && e.layout->ghost->line < range.start.line)
    anchor->y += e.layout->ghost->block_height;

  std::optional<gui::Task<Result<std::optional<std::string>>>> reply;
  if (on_word && e.lsp_document) {
    const lsp::LanguageServer& server = e.lsp_document->server.read(cx.app());
    if (server.status().is_ready() && server.capabilities().hover) {
      const lsp::Utf16Column character = lsp::utf16_column(text, range.start.column);
      // Edits may still be waiting for the sync delay. Sending them first makes the server answer
      // about the text that the column was computed from.
      flush_lsp_changes(e, cx);
      reply = e.lsp_document->server.update(cx.app(), [&](lsp::LanguageServer& s,
                                                          gui::Context<lsp::LanguageServer>& scx) {
        return s.hover(e.lsp_document->path, static_cast<std::uint32_t>(pos.line), character, scx);
      });
    }
  }
  // Diagnostics are at hand, so the card opens with them at once and the server's text joins it
  // later.
  if (!under.empty()) {
    e.hover = HoverCard{std::move(under), std::nullopt, range, *anchor, false};
    cx.notify();
  }
  if (reply) {
    // The reply carries the range and anchor of its request, so that a late answer can be matched
    // with the card open by then.
    auto apply = [self = cx.weak_self(), &app = cx.app(), range,
                  at = *anchor](Result<std::optional<std::string>> answer) {
      self.update(app, [&](Editor& e, gui::Context<Editor>& ecx) {
        apply_hover_reply(e, answer, range, at, ecx);
      });
    };
    // Takes the slot of the hover delay, so closing the card also drops the wait for the answer.
    e.hover_task = start_task(then(std::move(*reply), std::move(apply)));
  }
}

void apply_hover_reply(Editor& e, const Result<std::optional<std::string>>& reply, TextRange range,
                       gui::Point anchor, gui::Context<Editor>& cx) {
  // A failed or empty answer leaves a card that shows diagnostics as it is.
  if (!reply.ok() || !*reply) return;
  // With no card open the answer opens one of its own; with a card for the same range it fills in
  // the contents; a card for another range means that the answer came too late, and it is dropped.
  if (!e.hover) {
    e.hover = HoverCard{{}, parse_server_markdown(**reply), range, anchor, false};
  } else if (e.hover->range == range) {
    e.hover->contents = parse_server_markdown(**reply);
  } else {
    return;
  }
  cx.notify();
}

}  // namespace editor
