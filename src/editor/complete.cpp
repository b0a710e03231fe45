// The editor's side of the completion menu: closing and refiltering it around edits and
// moves, and the completion key bindings. Rows come from the completion subsystem.
#include "editor/complete.h"

#include "actions.h"
#include "editor/editor.h"
#include "gui/app.h"

namespace editor {

void Editor::close_completions() {
  completion.reset();
  ++completion_generation;
}

void Editor::refilter_completions() {
  if (completion && !completion->showing_entries()) close_completions();
}

void Editor::after_text_input(std::string_view, gui::Context<Editor>& cx) {
  schedule_suggestion(cx);
  update_completion_after_delete();
}

void Editor::move_completion_selection(std::ptrdiff_t delta, gui::Context<Editor>& cx) {
  if (!completion || !completion->showing_entries()) return;
  std::vector<std::size_t> live;
  for (std::size_t i = 0; i < completion->rows.size(); ++i)
    if (!completion->rows[i].removed) live.push_back(i);
  auto at = std::find(live.begin(), live.end(), completion->selected);
  auto n = static_cast<std::ptrdiff_t>(live.size());
  std::ptrdiff_t from = at == live.end() ? 0 : at - live.begin();
  completion->selected = live[static_cast<std::size_t>(((from + delta) % n + n) % n)];
  cx.notify();
}

void Editor::accept_completion(gui::Context<Editor>& cx) {
  close_completions();
  cx.notify();
}

}  // namespace editor

namespace editor_completion {

void key_bindings(gui::App& app) {
  constexpr std::string_view kMenu = "Editor && completing";
  app.bind_keys({
      gui::KeyBinding::make<TriggerCompletion>("ctrl-space", "Editor"),
      gui::KeyBinding::make<CompleteNext>("down", kMenu),
      gui::KeyBinding::make<CompleteNext>("ctrl-n", kMenu),
      gui::KeyBinding::make<CompletePrevious>("up", kMenu),
      gui::KeyBinding::make<CompletePrevious>("ctrl-p", kMenu),
      gui::KeyBinding::make<CompletePageDown>("pagedown", kMenu),
      gui::KeyBinding::make<CompletePageUp>("pageup", kMenu),
      gui::KeyBinding::make<CompleteAccept>("tab", kMenu),
      gui::KeyBinding::make<CompleteAccept>("enter", kMenu),
      gui::KeyBinding::make<CompleteDismiss>("escape", kMenu),
  });
}

}  // namespace editor_completion
