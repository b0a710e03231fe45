// Go to definition, find references and rename: the server lookup with its notices, the
// identifier under a position, the requests and how their answers are applied, the
// rename card's life and view, and the keys.
#include "editor/navigate.h"

#include "editor/complete.h"
#include "editor/editor.h"
#include "editor/ghost.h"
#include "editor/history.h"
#include "editor/language.h"
#include "editor/motion.h"
#include "editor/overlays.h"
#include "editor/tasks.h"
#include "gui/app.h"
#include "lsp/position.h"
#include "settings/fonts.h"
#include "text/unicode.h"
#include "ui/icon.h"
#include "ui/motion.h"
#include "ui/popup.h"
#include "ui/theme.h"

namespace editor {

namespace {

using Cx = gui::Context<Editor>;
using ui::text_input::TextInput;

// Replaces each "{}" from left to right with the next value; placeholders beyond the last value
// stay as written. Values go straight to the output and are not scanned again, so braces inside
// one are kept. For example, "{} can't {}" with "clangd" and "rename" gives "clangd can't rename".
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string out;
  auto value = values.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern.substr(i, 2) == "{}" && value != values.end()) {
      out += *value++;
      // Passes the closing brace; the loop's own increment then moves on to the character after
      // it.
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

std::string plural(std::size_t n) {
  return n == 1 ? "" : "s";
}

// Applies `fn` to the editor when the answer of `task` arrives, while it exists.
template <class T, class F>
gui::Task<> when_answered(gui::Task<T> task, gui::WeakEntity<Editor> self, gui::App& app, F fn) {
  // The editor is held weakly, so a pending request does not keep it open. The app is captured by
  // reference and must outlive the task.
  return then(std::move(task), [self, &app, fn](T answer) {
    self.update(app, [&](Editor& e, Cx& cx) { fn(e, std::move(answer), cx); });
  });
}

// The window is looked up by id at the time of use, so one that has closed since the card opened
// is skipped.
void focus_text_area(Editor& e, gui::WindowId window, gui::App& app) {
  if (gui::Window* w = app.window(window)) e.focus_handle.focus(*w);
}

}  // namespace

// A capability counts only once the server is ready. This test and the two after it are passed by
// address to language_server_for, which calls them as `capable`.
bool supports_definition(const lsp::LanguageServer& server) {
  return server.status().is_ready() && server.capabilities().definition;
}
bool supports_references(const lsp::LanguageServer& server) {
  return server.status().is_ready() && server.capabilities().references;
}
bool supports_rename(const lsp::LanguageServer& server) {
  return server.status().is_ready() && server.capabilities().rename;
}

// Adds up the edits of the listed files: two in one file and one in another read "Renamed 3 places
// in 2 files". With no edits at all it returns nullopt, which finish_rename reports as nothing to
// rename.
std::optional<std::string> rename_summary(const lsp::WorkspaceEdit& edit) {
  std::size_t places = 0;
  for (const lsp::FileEdits& file : edit.files) places += file.edits.size();
  if (places == 0) return std::nullopt;
  const std::size_t files = edit.files.size();
  return "Renamed " + std::to_string(places) + " place" + plural(places) + " in " +
         std::to_string(files) + " file" + plural(files);
}

// ---- shared steps ----

std::optional<ServerLink> language_server_for(Editor& e, std::string_view action,
                                              bool (*capable)(const lsp::LanguageServer&), Cx& cx) {
  // Each failed check shows its own notice and returns nullopt, so callers just return without a
  // message of their own.
  if (!e.lsp_document) {
    show_notice(e, fill("No language server to {} with", {action}), true, cx);
    return std::nullopt;
  }
  const lsp::LanguageServer& server = e.lsp_document->server.read(cx.app());
  const std::string& name = server.descriptor().name;
  // Tested before `capable`, because the supports_ functions also fail on a server that is not
  // ready: the other order would say "can't" of one that is merely starting.
  if (!server.status().is_ready()) {
    show_notice(e, fill("{} is still starting", {name}), true, cx);
    return std::nullopt;
  }
  if (!capable(server)) {
    show_notice(e, fill("{} can't {}", {name, action}), true, cx);
    return std::nullopt;
  }
  // Pending edits are sent before the caller's request, so that the server reads the requested
  // position against the current text.
  flush_lsp_changes(e, cx);
  return ServerLink{e.lsp_document->server, e.lsp_document->path};
}

// The run at a position can also be spaces or punctuation, so the class of its first character
// decides whether it is a name. An empty run gives nullopt.
std::optional<TextRange> identifier_at(const Editor& e, BufferPos pos) {
  const TextRange run = e.buffer.word_range_at(pos);
  if (run.start == run.end) return std::nullopt;
  std::string_view line = line_text(e, run.start.line);
  // A run that starts at the line's end has no character to decode.
  if (run.start.column >= line.size()) return std::nullopt;
  char32_t first = text::decode_at(line, run.start.column).code_point;
  if (text::char_class(first) != text::CharClass::Word) return std::nullopt;
  return run;
}

// With the caret just after a name, as between "foo" and "(", the run at the caret can be the
// bracket, so the grapheme before it is tried second. A name at the caret itself wins.
std::optional<TextRange> identifier_near_cursor(const Editor& e) {
  if (auto here = identifier_at(e, e.cursor)) return here;
  return identifier_at(e, e.buffer.prev_grapheme(e.cursor));
}

// ---- definitions and references ----

void go_to_definition(Editor& e, BufferPos pos, Cx& cx) {
  auto link = language_server_for(e, "find definitions", &supports_definition, cx);
  if (!link) return;
  const auto line = static_cast<std::uint32_t>(pos.line);
  // The protocol counts columns in UTF-16 units and the buffer in bytes: just after a leading "é",
  // two bytes in UTF-8, the byte column is 2 and the character is 1.
  const lsp::Utf16Column character = lsp::utf16_column(line_text(e, pos.line), pos.column);
  auto request = link->server.update(
      cx.app(), [&](lsp::LanguageServer& s, gui::Context<lsp::LanguageServer>& scx) {
        return s.definition(link->path, line, character, scx);
      });
  // A request refused at once is reported here; a failure that arrives later comes through the
  // answer and is reported by show_definitions.
  if (!request.ok()) {
    show_notice(e, request.message(), true, cx);
    return;
  }
  // Detached, since no field of the editor holds the task; the weak handle covers an editor that
  // closes before the answer.
  start_task(when_answered(std::move(*request), cx.weak_self(), cx.app(),
                           [](Editor& e, Result<std::vector<lsp::Location>> answer, Cx& ecx) {
                             show_definitions(e, std::move(answer), ecx);
                           }))
      .detach();
}

void find_references(Editor& e, Cx& cx) {
  auto link = language_server_for(e, "find references", &supports_references, cx);
  if (!link) return;
  std::string word;
  // The name is read now and captured by value, because the text or the cursor may change before
  // the answer arrives to be titled.
  if (auto name = identifier_at(e, e.cursor)) word = e.buffer.text_in_range(*name);
  const auto line = static_cast<std::uint32_t>(e.cursor.line);
  const lsp::Utf16Column character =
      lsp::utf16_column(line_text(e, e.cursor.line), e.cursor.column);
  auto request = link->server.update(
      cx.app(), [&](lsp::LanguageServer& s, gui::Context<lsp::LanguageServer>& scx) {
        return s.references(link->path, line, character, scx);
      });
  if (!request.ok()) {
    show_notice(e, request.message(), true, cx);
    return;
  }
  start_task(when_answered(std::move(*request), cx.weak_self(), cx.app(),
                           [word](Editor& e, Result<std::vector<lsp::Location>> answer, Cx& ecx) {
                             show_references(e, std::move(answer), word, ecx);
                           }))
      .detach();
}

// One location is opened directly, while several go out as an event that lists them. A failure
// passes true to show_notice; a valid but empty answer passes false.
void show_definitions(Editor& e, Result<std::vector<lsp::Location>> answer, Cx& cx) {
  if (!answer.ok()) {
    show_notice(e, answer.message(), true, cx);
  } else if (answer->size() == 1) {
    open_location(e, answer->front(), cx);
  } else if (answer->size() > 1) {
    cx.emit(EditorEvent{EditorEvent::ShowLocations{"Definitions", std::move(*answer)}});
  } else {
    show_notice(e, "No definition found", false, cx);
  }
}

void show_references(Editor& e, Result<std::vector<lsp::Location>> answer, const std::string& word,
                     Cx& cx) {
  if (!answer.ok()) {
    show_notice(e, answer.message(), true, cx);
    return;
  }
  if (answer->empty()) {
    show_notice(e, "No references found", false, cx);
    return;
  }
  // Counted before the list is moved into the event. One result reads "1 reference to name", three
  // read "3 references to name".
  const std::size_t n = answer->size();
  std::string title = std::to_string(n) + " reference" + plural(n) + " to " + word;
  cx.emit(EditorEvent{EditorEvent::ShowLocations{std::move(title), std::move(*answer)}});
}

void open_location(Editor& e, const lsp::Location& location, Cx& cx) {
  // A location in this editor's own file is selected in place. An editor without a path matches no
  // file, so its locations go out as events.
  if (e.path && same_file_path(*e.path, location.path)) {
    select_lsp_range(e, location.range, cx);
    return;
  }
  cx.emit(EditorEvent{EditorEvent::OpenLocation{location}});
}

void select_lsp_range(Editor& e, const lsp::Range& range, Cx& cx) {
  const BufferPos start = position_from_utf16(e, range.start.line, range.start.character.value);
  const BufferPos end = position_from_utf16(e, range.end.line, range.end.character.value);
  e.anchor = start;
  e.cursor = start.line == end.line ? end : start;
  e.jumped_selection = std::pair(e.anchor, e.cursor);
  // The cursor is set here without move_cursor, so the column kept for vertical moves must be
  // cleared too; otherwise the next move up or down would return to the old column.
  e.goal_column.reset();
  e.last_edit_at.reset();
  e.caret_animation = {};
  e.scroll_to_cursor = true;
  e.center_cursor = true;
  e.cursor_visible = true;
  restart_blink(e, cx);
  cx.notify();
}

// ---- rename ----

gui::Entity<TextInput> new_rename_input(gui::App& app, std::string_view name) {
  return TextInput::create(app, "New name",
                           ui::text_input::TextInputOptions().with_text(std::string(name), true));
}

void start_rename(Editor& e, gui::Window& window, Cx& cx) {
  // A second call with the card open just returns the focus to its field and keeps what was typed.
  if (e.rename) {
    e.rename->input.read(cx.app()).focus_handle().focus(window);
    return;
  }
  const std::optional<TextRange> name = identifier_near_cursor(e);
  if (!name) {
    show_notice(e, "Put the cursor on a name to rename it", false, cx);
    return;
  }
  // Only the check matters here. confirm_rename asks for the link again, since the server's state
  // can change while the name is being typed.
  if (!language_server_for(e, "rename", &supports_rename, cx)) return;
  auto input = new_rename_input(cx.app(), e.buffer.text_in_range(*name));
  std::vector<gui::Subscription> subscriptions;
  // Both subscriptions are moved into the rename state below, so they last as long as the card.
  subscriptions.push_back(cx.subscribe<ui::text_input::SubmitEvent>(
      input,
      [](Editor& e, gui::Entity<TextInput>, const auto&, Cx& ecx) { confirm_rename(e, ecx); }));
  subscriptions.push_back(cx.subscribe<ui::text_input::CancelEvent>(
      input,
      [](Editor& e, gui::Entity<TextInput>, const auto&, Cx& ecx) { cancel_rename(e, ecx); }));
  input.read(cx.app()).focus_handle().focus(window);
  close_completions(e, cx);
  clear_suggestion(e, cx);
  close_hover(e, cx);
  // The name's start and end hold for the text at this revision, which is why it is stored with
  // them: confirm_rename and finish_rename compare it with the editor's before going on. The task
  // starts empty and busy false until the name is confirmed.
  e.rename = RenameState{std::move(subscriptions),
                         cx.now(),
                         {},
                         std::move(input),
                         name->start,
                         name->end,
                         e.revision,
                         false,
                         window.id()};
  cx.notify();
}

void confirm_rename(Editor& e, Cx& cx) {
  if (!e.rename) return;
  const std::string new_name(
      text::trim(std::string_view(e.rename->input.read(cx.app()).text().str())));
  const std::string old_name = e.buffer.text_in_range({e.rename->start, e.rename->end});
  // An empty name, an unchanged one or a text edited since the card opened closes the card without
  // a request. After an edit the stored start might no longer point at the name.
  if (new_name.empty() || new_name == old_name || e.revision != e.rename->revision) {
    // Copied first, as the reset destroys the state that holds it.
    const gui::WindowId window = e.rename->window;
    e.rename.reset();
    focus_text_area(e, window, cx.app());
    cx.notify();
    return;
  }
  const lsp::Utf16Column character =
      lsp::utf16_column(line_text(e, e.rename->start.line), e.rename->start.column);
  auto link = language_server_for(e, "rename", &supports_rename, cx);
  // Here and on a refused request the card stays open with the typed name, so it can be submitted
  // again.
  if (!link) return;
  const auto line = static_cast<std::uint32_t>(e.rename->start.line);
  auto request = link->server.update(
      cx.app(), [&](lsp::LanguageServer& s, gui::Context<lsp::LanguageServer>& scx) {
        return s.rename(link->path, line, character, new_name, scx);
      });
  if (!request.ok()) {
    show_notice(e, request.message(), true, cx);
    return;
  }
  // Unlike the detached lookups, this task belongs to the rename state and goes with it when the
  // card is cancelled.
  e.rename->task =
      start_task(when_answered(std::move(*request), cx.weak_self(), cx.app(),
                               [](Editor& e, Result<lsp::WorkspaceEdit> answer, Cx& ecx) {
                                 finish_rename(e, std::move(answer), ecx);
                               }));
  // The card remains until finish_rename closes it; meanwhile busy switches its hint to the
  // waiting form.
  e.rename->busy = true;
  cx.notify();
}

// This also works while a request is out: the edits are applied in finish_rename, which returns
// early once the state is gone.
void cancel_rename(Editor& e, Cx& cx) {
  if (!e.rename) return;
  const gui::WindowId window = e.rename->window;
  e.rename.reset();
  focus_text_area(e, window, cx.app());
  cx.notify();
}

void finish_rename(Editor& e, Result<lsp::WorkspaceEdit> answer, Cx& cx) {
  if (!e.rename) return;
  const gui::WindowId window = e.rename->window;
  // The revision and the window are read before the reset, which closes the card whatever the
  // answer turns out to be.
  const std::uint64_t asked_at = e.rename->revision;
  e.rename.reset();
  focus_text_area(e, window, cx.app());
  if (!answer.ok()) {
    show_notice(e, answer.message(), true, cx);
  } else if (e.revision != asked_at) {
    // Edits made since the request was sent (and not yet seen by the server) would
    // shift every position of the answer.
    show_notice(e, std::string(lsp::kDocumentChanged), true, cx);
  } else if (auto summary = rename_summary(*answer)) {
    // The edits go out as an event rather than being applied here, as they may touch other files.
    // The summary was built beforehand, because this moves the files out of the answer.
    cx.emit(EditorEvent{EditorEvent::ApplyFileEdits{std::move(answer->files)}});
    show_notice(e, std::move(*summary), false, cx);
  } else {
    show_notice(e, "Nothing to rename", false, cx);
  }
  cx.notify();
}

std::optional<gui::AnyElement> render_rename_card(Editor& e, gui::Window& window, Cx&) {
  // Without a layout there is no line position to place the card by, so nothing is drawn until one
  // exists.
  if (!e.rename || !e.layout) return std::nullopt;
  std::optional<gui::Point> name = line_point(e, e.rename->start.line, e.rename->start.column);
  if (!name) return std::nullopt;
  if (e.layout->ghost && e.layout->ghost->line < e.rename->start.line)
    name->y += e.layout->ghost->block_height;
  // The scale relative to a 16 pixel rem: a rem size of 20 gives 1.25.
  const float s = window.rem_size() / 16.f;
  using gui::rems;
  auto field =
      gui::div()
          .h(rems(1.625f))
          .px(rems(0.5f))
          .flex()
          .flex_row()
          .items_center()
          .rounded(rems(0.375f))
          .border(gui::px(1))
          .border_color(gui::rgb(ui::theme::focus))
          .bg(ui::theme::wash_faint)
          .font_family(settings::code_font())
          .text_size(rems(0.78125f))
          .line_height(rems(1.125f))
          .child(gui::div().flex_grow().min_w(gui::px(0)).child(gui::AnyElement(e.rename->input)));
  auto hint =
      gui::div()
          .flex()
          .flex_row()
          .items_center()
          .gap(rems(0.375f))
          .text_size(rems(0.65625f))
          .text_color(gui::rgb(ui::theme::faint))
          .child(ui::icon::icon(
              e.rename->busy ? ui::icon::IconName::refresh : ui::icon::IconName::pencil, 0.625f,
              rgba_of(ui::theme::muted)))
          .child(gui::text(e.rename->busy ? "Renaming\xE2\x80\xA6"
                                          : "\xE2\x86\xB5 rename everywhere    esc cancel"));
  // The left press stops at the card, so it does not go on to the text area's handlers beneath.
  auto card =
      ui::popup::surface(9)
          .id("rename-card")
          .w(rems(16.25f))
          .on_mouse_down(gui::MouseButton::Left, [](const gui::MouseDownEvent&, gui::Window& w,
                                                    gui::App&) { w.stop_propagation(); })
          .child(gui::div()
                     .px(rems(0.5625f))
                     .pt(rems(0.4375f))
                     .pb(rems(0.375f))
                     .flex()
                     .flex_col()
                     .gap(rems(0.375f))
                     .child(std::move(field))
                     .child(std::move(hint)));
  // The key comes from the opening time, so it stays the same through every redraw of one card,
  // and a card opened later gets its own entrance.
  const std::string entrance =
      "rename-" + std::to_string(e.rename->started_at.time_since_epoch().count());
  auto entering = ui::motion::animate_in(entrance, -4.f, std::move(card));
  return place_overlay(std::move(entering), rename_placement(*name, e.layout->line_height, s),
                       kRenameCardPriority);
}

}  // namespace editor
