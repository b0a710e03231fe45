// Go to definition, find references and rename: the server lookup with its notices, the
// identifier under a position, the requests and how their answers are applied, the
// rename card's life and view, and the keys.
#include "editor/navigate.h"

#include "editor/editor.h"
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

std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string out;
  auto value = values.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern.substr(i, 2) == "{}" && value != values.end()) {
      out += *value++;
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
  return then(std::move(task), [self, &app, fn](T answer) {
    self.update(app, [&](Editor& e, Cx& cx) { fn(e, std::move(answer), cx); });
  });
}

void focus_text_area(Editor& e, gui::WindowId window, gui::App& app) {
  if (gui::Window* w = app.window(window)) e.focus_handle.focus(*w);
}

}  // namespace

bool supports_definition(const lsp::LanguageServer& server) {
  return server.status().is_ready() && server.capabilities().definition;
}
bool supports_references(const lsp::LanguageServer& server) {
  return server.status().is_ready() && server.capabilities().references;
}
bool supports_rename(const lsp::LanguageServer& server) {
  return server.status().is_ready() && server.capabilities().rename;
}

std::optional<std::string> rename_summary(const lsp::WorkspaceEdit& edit) {
  std::size_t places = 0;
  for (const lsp::FileEdits& file : edit.files) places += file.edits.size();
  if (places == 0) return std::nullopt;
  const std::size_t files = edit.files.size();
  return "Renamed " + std::to_string(places) + " place" + plural(places) + " in " +
         std::to_string(files) + " file" + plural(files);
}

// ---- shared steps ----

std::optional<Editor::ServerLink> Editor::language_server_for(
    std::string_view action, bool (*capable)(const lsp::LanguageServer&), Cx& cx) {
  if (!lsp_document) {
    show_notice(fill("No language server to {} with", {action}), true, cx);
    return std::nullopt;
  }
  const lsp::LanguageServer& server = lsp_document->server.read(cx.app());
  const std::string& name = server.descriptor().name;
  if (!server.status().is_ready()) {
    show_notice(fill("{} is still starting", {name}), true, cx);
    return std::nullopt;
  }
  if (!capable(server)) {
    show_notice(fill("{} can't {}", {name, action}), true, cx);
    return std::nullopt;
  }
  flush_lsp_changes(cx);
  return ServerLink{lsp_document->server, lsp_document->path};
}

std::optional<TextRange> Editor::identifier_at(BufferPos pos) const {
  const TextRange run = buffer.word_range_at(pos);
  if (run.start == run.end) return std::nullopt;
  std::string_view line = line_text(run.start.line);
  if (run.start.column >= line.size()) return std::nullopt;
  char32_t first = text::decode_at(line, run.start.column).code_point;
  if (text::char_class(first) != text::CharClass::Word) return std::nullopt;
  return run;
}

std::optional<TextRange> Editor::identifier_near_cursor() const {
  if (auto here = identifier_at(cursor)) return here;
  return identifier_at(buffer.prev_grapheme(cursor));
}

// ---- definitions and references ----

void Editor::go_to_definition(BufferPos pos, Cx& cx) {
  auto link = language_server_for("find definitions", &supports_definition, cx);
  if (!link) return;
  const auto line = static_cast<std::uint32_t>(pos.line);
  const lsp::Utf16Column character = lsp::utf16_column(line_text(pos.line), pos.column);
  auto request = link->server.update(
      cx.app(), [&](lsp::LanguageServer& s, gui::Context<lsp::LanguageServer>& scx) {
        return s.definition(link->path, line, character, scx);
      });
  if (!request.ok()) {
    show_notice(request.message(), true, cx);
    return;
  }
  start_task(when_answered(std::move(*request), cx.weak_self(), cx.app(),
                           [](Editor& e, Result<std::vector<lsp::Location>> answer, Cx& ecx) {
                             e.show_definitions(std::move(answer), ecx);
                           }))
      .detach();
}

void Editor::find_references(Cx& cx) {
  auto link = language_server_for("find references", &supports_references, cx);
  if (!link) return;
  std::string word;
  if (auto name = identifier_at(cursor)) word = buffer.text_in_range(*name);
  const auto line = static_cast<std::uint32_t>(cursor.line);
  const lsp::Utf16Column character = lsp::utf16_column(line_text(cursor.line), cursor.column);
  auto request = link->server.update(
      cx.app(), [&](lsp::LanguageServer& s, gui::Context<lsp::LanguageServer>& scx) {
        return s.references(link->path, line, character, scx);
      });
  if (!request.ok()) {
    show_notice(request.message(), true, cx);
    return;
  }
  start_task(when_answered(std::move(*request), cx.weak_self(), cx.app(),
                           [word](Editor& e, Result<std::vector<lsp::Location>> answer, Cx& ecx) {
                             e.show_references(std::move(answer), word, ecx);
                           }))
      .detach();
}

void Editor::show_definitions(Result<std::vector<lsp::Location>> answer, Cx& cx) {
  if (!answer.ok()) {
    show_notice(answer.message(), true, cx);
  } else if (answer->size() == 1) {
    open_location(answer->front(), cx);
  } else if (answer->size() > 1) {
    cx.emit(EditorEvent{EditorEvent::ShowLocations{"Definitions", std::move(*answer)}});
  } else {
    show_notice("No definition found", false, cx);
  }
}

void Editor::show_references(Result<std::vector<lsp::Location>> answer, const std::string& word,
                             Cx& cx) {
  if (!answer.ok()) {
    show_notice(answer.message(), true, cx);
    return;
  }
  if (answer->empty()) {
    show_notice("No references found", false, cx);
    return;
  }
  const std::size_t n = answer->size();
  std::string title = std::to_string(n) + " reference" + plural(n) + " to " + word;
  cx.emit(EditorEvent{EditorEvent::ShowLocations{std::move(title), std::move(*answer)}});
}

void Editor::open_location(const lsp::Location& location, Cx& cx) {
  if (path && same_file_path(*path, location.path)) {
    select_lsp_range(location.range, cx);
    return;
  }
  cx.emit(EditorEvent{EditorEvent::OpenLocation{location}});
}

void Editor::select_lsp_range(const lsp::Range& range, Cx& cx) {
  const BufferPos start = position_from_utf16(range.start.line, range.start.character.value);
  const BufferPos end = position_from_utf16(range.end.line, range.end.character.value);
  anchor = start;
  cursor = start.line == end.line ? end : start;
  jumped_selection = std::pair(anchor, cursor);
  goal_column.reset();
  last_edit_at.reset();
  caret_animation = {};
  scroll_to_cursor = true;
  center_cursor = true;
  cursor_visible = true;
  restart_blink(cx);
  cx.notify();
}

// ---- rename ----

gui::Entity<TextInput> Editor::new_rename_input(gui::App& app, std::string_view name) {
  return TextInput::create(app, "New name",
                           ui::text_input::TextInputOptions().with_text(std::string(name), true));
}

void Editor::start_rename(gui::Window& window, Cx& cx) {
  if (rename) {
    rename->input.read(cx.app()).focus_handle().focus(window);
    return;
  }
  const std::optional<TextRange> name = identifier_near_cursor();
  if (!name) {
    show_notice("Put the cursor on a name to rename it", false, cx);
    return;
  }
  if (!language_server_for("rename", &supports_rename, cx)) return;
  auto input = new_rename_input(cx.app(), buffer.text_in_range(*name));
  std::vector<gui::Subscription> subscriptions;
  subscriptions.push_back(cx.subscribe<ui::text_input::SubmitEvent>(
      input,
      [](Editor& e, gui::Entity<TextInput>, const auto&, Cx& ecx) { e.confirm_rename(ecx); }));
  subscriptions.push_back(cx.subscribe<ui::text_input::CancelEvent>(
      input,
      [](Editor& e, gui::Entity<TextInput>, const auto&, Cx& ecx) { e.cancel_rename(ecx); }));
  input.read(cx.app()).focus_handle().focus(window);
  close_completions(cx);
  clear_suggestion(cx);
  close_hover(cx);
  rename = RenameState{std::move(subscriptions),
                       cx.now(),
                       {},
                       std::move(input),
                       name->start,
                       name->end,
                       revision,
                       false,
                       window.id()};
  cx.notify();
}

void Editor::confirm_rename(Cx& cx) {
  if (!rename) return;
  const std::string new_name(
      text::trim(std::string_view(rename->input.read(cx.app()).text().str())));
  const std::string old_name = buffer.text_in_range({rename->start, rename->end});
  if (new_name.empty() || new_name == old_name || revision != rename->revision) {
    const gui::WindowId window = rename->window;
    rename.reset();
    focus_text_area(*this, window, cx.app());
    cx.notify();
    return;
  }
  const lsp::Utf16Column character =
      lsp::utf16_column(line_text(rename->start.line), rename->start.column);
  auto link = language_server_for("rename", &supports_rename, cx);
  if (!link) return;
  const auto line = static_cast<std::uint32_t>(rename->start.line);
  auto request = link->server.update(
      cx.app(), [&](lsp::LanguageServer& s, gui::Context<lsp::LanguageServer>& scx) {
        return s.rename(link->path, line, character, new_name, scx);
      });
  if (!request.ok()) {
    show_notice(request.message(), true, cx);
    return;
  }
  rename->task =
      start_task(when_answered(std::move(*request), cx.weak_self(), cx.app(),
                               [](Editor& e, Result<lsp::WorkspaceEdit> answer, Cx& ecx) {
                                 e.finish_rename(std::move(answer), ecx);
                               }));
  rename->busy = true;
  cx.notify();
}

void Editor::cancel_rename(Cx& cx) {
  if (!rename) return;
  const gui::WindowId window = rename->window;
  rename.reset();
  focus_text_area(*this, window, cx.app());
  cx.notify();
}

void Editor::finish_rename(Result<lsp::WorkspaceEdit> answer, Cx& cx) {
  if (!rename) return;
  const gui::WindowId window = rename->window;
  const std::uint64_t asked_at = rename->revision;
  rename.reset();
  focus_text_area(*this, window, cx.app());
  if (!answer.ok()) {
    show_notice(answer.message(), true, cx);
  } else if (revision != asked_at) {
    // Edits made since the request was sent (and not yet seen by the server) would
    // shift every position of the answer.
    show_notice(std::string(lsp::kDocumentChanged), true, cx);
  } else if (auto summary = rename_summary(*answer)) {
    cx.emit(EditorEvent{EditorEvent::ApplyFileEdits{std::move(answer->files)}});
    show_notice(std::move(*summary), false, cx);
  } else {
    show_notice("Nothing to rename", false, cx);
  }
  cx.notify();
}

std::optional<gui::AnyElement> Editor::render_rename_card(gui::Window& window, Cx&) {
  if (!rename || !layout) return std::nullopt;
  std::optional<gui::Point> name = line_point(*this, rename->start.line, rename->start.column);
  if (!name) return std::nullopt;
  if (layout->ghost && layout->ghost->line < rename->start.line)
    name->y += layout->ghost->block_height;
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
          .child(gui::div().flex_grow().min_w(gui::px(0)).child(gui::AnyElement(rename->input)));
  auto hint = gui::div()
                  .flex()
                  .flex_row()
                  .items_center()
                  .gap(rems(0.375f))
                  .text_size(rems(0.65625f))
                  .text_color(gui::rgb(ui::theme::faint))
                  .child(ui::icon::icon(
                      rename->busy ? ui::icon::IconName::refresh : ui::icon::IconName::pencil,
                      0.625f, rgba_of(ui::theme::muted)))
                  .child(gui::text(rename->busy ? "Renaming\xE2\x80\xA6"
                                                : "\xE2\x86\xB5 rename everywhere    esc cancel"));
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
  const std::string entrance =
      "rename-" + std::to_string(rename->started_at.time_since_epoch().count());
  auto entering = ui::motion::animate_in(entrance, -4.f, std::move(card));
  return place_overlay(std::move(entering), rename_placement(*name, layout->line_height, s),
                       kRenameCardPriority);
}

}  // namespace editor
