// The editor's side of ghost-text suggestions: keeping a shown suggestion in step with
// typing, clearing it, inserting it or its next word, and the ghost-text key bindings.
// Requests to the model are the suggestion subsystem's.
#include "editor/ghost.h"

#include "actions.h"
#include "editor/editor.h"
#include "gui/app.h"
#include "unicode.h"

namespace editor {

namespace {

// The suggestion without its longest ending that the following text already starts with.
std::string strip_overlap(std::string_view suggestion, std::string_view following) {
  for (std::size_t n = std::min(suggestion.size(), following.size()); n > 0; --n) {
    if (following.starts_with(suggestion.substr(suggestion.size() - n)))
      return std::string(suggestion.substr(0, suggestion.size() - n));
  }
  return std::string(suggestion);
}

// The next word of a suggestion: its leading white space and one run of characters of
// one class, or a line break.
std::size_t next_word_len(std::string_view text) {
  if (text.starts_with('\n')) return 1;
  std::size_t i = 0;
  auto class_at = [&](std::size_t at) {
    return buffer::char_class(unicode::decode_at(text, at).code_point);
  };
  while (i < text.size() && text[i] != '\n' && class_at(i) == buffer::CharClass::Whitespace)
    i += unicode::decode_at(text, i).length;
  if (i == text.size() || text[i] == '\n') return i;
  auto kind = class_at(i);
  while (i < text.size() && text[i] != '\n' && class_at(i) == kind)
    i += unicode::decode_at(text, i).length;
  return i;
}

}  // namespace

bool Editor::suggestion_at_cursor() const {
  return suggestion && !has_selection() && suggestion->line == cursor.line &&
         suggestion->column == cursor.column && suggestion->revision == revision;
}

void Editor::schedule_suggestion(gui::Context<Editor>& cx) {
  if (suggestion && suggestion->line == cursor.line && suggestion->column <= cursor.column) {
    std::string_view typed =
        line_text(cursor.line).substr(suggestion->column, cursor.column - suggestion->column);
    if (!typed.empty() && typed.size() < suggestion->text.size() &&
        suggestion->text.starts_with(typed)) {
      suggestion->text.erase(0, typed.size());
      suggestion->column = cursor.column;
      suggestion->revision = revision;
      return;
    }
  }
  clear_suggestion(cx);
}

void Editor::clear_suggestion(gui::Context<Editor>& cx) {
  if (!suggestion) return;
  suggestion.reset();
  cx.notify();
}

std::optional<std::string> Editor::suggestion_insert_text() const {
  if (!suggestion) return std::nullopt;
  std::size_t until = std::min(cursor.line + 12, buffer.line_count() - 1);
  std::string following =
      until > cursor.line ? buffer.text_in_range({cursor, {until, 0}}) : std::string();
  std::string text = strip_overlap(suggestion->text, following);
  if (text.empty()) return std::nullopt;
  return text;
}

void Editor::accept_suggestion(gui::Context<Editor>& cx) {
  if (!suggestion_at_cursor() || (completion && completion->showing_entries())) return;
  auto text = suggestion_insert_text();
  suggestion.reset();
  if (text) insert_text(*text, EditKind::Command, cx);
  cx.notify();
}

void Editor::accept_suggestion_word(gui::Context<Editor>& cx) {
  if (!suggestion_at_cursor() || (completion && completion->showing_entries())) return;
  GhostSuggestion rest = *suggestion;
  std::size_t n = next_word_len(rest.text);
  std::string word = rest.text.substr(0, n);
  rest.text.erase(0, n);
  suggestion.reset();
  insert_text(word, EditKind::Typing, cx);
  if (!rest.text.empty()) {
    rest.line = cursor.line;
    rest.column = cursor.column;
    rest.revision = revision;
    suggestion = std::move(rest);
  }
}

void Editor::suggest_now(gui::Context<Editor>& cx) {
  show_notice("Connect a model in the assistant to get AI suggestions", false, cx);
}

}  // namespace editor

namespace editor_ghost {

void key_bindings(gui::App& app) {
  app.bind_keys({
      gui::KeyBinding::make<Suggest>("alt-\\", "Editor"),
      gui::KeyBinding::make<AcceptSuggestion>("tab", "Editor && ghost"),
      gui::KeyBinding::make<DismissSuggestion>("escape", "Editor && ghost"),
  });
  app.bind_keys({gui::KeyBinding::make<AcceptSuggestionWord>("ctrl-right", "Editor && ghost")});
}

}  // namespace editor_ghost
