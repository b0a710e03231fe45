// Saving an editor's file: the save action with its dialog for untitled files, the
// write through a temporary sibling (mode and symlinks kept) with the critical dialog
// on failure, the save from the close prompt, and reloading an unmodified file.
#include <utility>

#include "editor/editor.h"
#include "platform/fs.h"
#include "platform/text_file.h"

namespace editor {

namespace {

constexpr const char* kUntitledName = "untitled.txt";

gui::Task<> save_as_task(gui::Reply<std::filesystem::path> answer, gui::WeakEntity<Editor> weak,
                         gui::WindowId window, gui::App& app) {
  std::optional<std::filesystem::path> chosen = co_await answer;
  if (!chosen || chosen->empty()) co_return;
  gui::Window* w = app.window(window);
  if (!w) co_return;
  std::filesystem::path to = *chosen;
  weak.update(app, [&](Editor& e, gui::Context<Editor>& cx) { e.write_to(to, *w, cx); });
}

void ask_for_path(Editor& e, gui::Window& window, gui::Context<Editor>& cx) {
  auto answer = cx.app().prompt_for_new_path(e.root, kUntitledName);
  cx.spawn([answer = std::move(answer), id = window.id()](gui::WeakEntity<Editor> weak,
                                                          gui::App& app) mutable {
      return save_as_task(std::move(answer), std::move(weak), id, app);
    }).detach();
}

}  // namespace

void Editor::save_command(gui::Window& window, gui::Context<Editor>& cx) {
  if (!path) {
    ask_for_path(*this, window, cx);
    return;
  }
  // No formatter runs on save yet, so the file is written at once.
  write_to(*path, window, cx);
}

bool Editor::save_or_prompt(gui::Window& window, gui::Context<Editor>& cx) {
  if (path) return write_to(*path, window, cx);
  ask_for_path(*this, window, cx);
  return false;
}

bool Editor::write_to(const std::filesystem::path& to, gui::Window& window,
                      gui::Context<Editor>& cx) {
  auto written = save_to(to, cx);
  if (written) return true;
  gui::PromptRequest request;
  request.level = gui::PromptLevel::Critical;
  request.message = "Couldn't save " + to.string();
  request.detail = written.message();
  request.buttons = {"OK"};
  auto answer = window.prompt(request);
  (void)answer;
  return false;
}

Result<void> Editor::save_to(const std::filesystem::path& to, gui::Context<Editor>& cx) {
  ORV_TRY(platform::write_file_atomic(to, buffer.text()));
  saved_revision = revision;
  if (!path || !same_file_path(*path, to)) {
    language = &syntax::language_for_path(to);
    line_states.clear();
    path = to;
    cx.emit(EditorEvent{EditorEvent::PathChanged{}});
  }
  cx.emit(EditorEvent{EditorEvent::Saved{}});
  cx.notify();
  return {};
}

bool Editor::reload_from_disk(gui::Context<Editor>& cx) {
  if (!path || is_modified()) return false;
  auto text = platform::read_text_file(*path);
  if (!text) return false;
  if (*text == buffer.text()) return false;
  replace_all_text(*text, cx);
  if (!undo_stack.empty()) undo_stack.pop_back();
  saved_revision = revision;
  return true;
}

}  // namespace editor
