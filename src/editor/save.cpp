// Saving an editor's file: the save action with its dialog for untitled files, the
// question before writing over a file that changed on disk, the write through the
// platform's safe writer with the critical dialog on failure, the save from the close
// prompt, and reloading from disk.
#include <new>
#include <utility>

#include "editor/editor.h"
#include "platform/fs.h"
#include "platform/text_file.h"
#include "settings/settings.h"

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

// How a path appears in dialogs: without "." or ".." detours.
std::string shown_path(const std::filesystem::path& p) {
  return p.lexically_normal().string();
}

void show_failure(const std::string& message, const std::string& detail, gui::Window& window) {
  gui::PromptRequest request;
  request.level = gui::PromptLevel::Critical;
  request.message = message;
  request.detail = detail;
  request.buttons = {"OK"};
  auto answer = window.prompt(request);
  (void)answer;
}

enum ChangedAnswer : size_t { kOverwrite = 0, kReload = 1 };

gui::Task<> changed_on_disk_task(gui::Reply<size_t> answer, gui::WeakEntity<Editor> weak,
                                 std::filesystem::path to, gui::WindowId window, gui::App& app) {
  std::optional<size_t> chosen = co_await answer;
  if (!chosen || (*chosen != kOverwrite && *chosen != kReload)) co_return;
  gui::Window* w = app.window(window);
  if (!w) co_return;
  weak.update(app, [&](Editor& e, gui::Context<Editor>& cx) {
    // The editor moved to another file meanwhile: the question was about the old one.
    if (!e.path || !same_file_path(*e.path, to)) return;
    if (*chosen == kOverwrite) {
      e.overwrite(to, *w, cx);
      return;
    }
    auto reloaded = e.reload_over_edits(cx);
    if (!reloaded) show_failure("Couldn't reload " + shown_path(to), reloaded.message(), *w);
  });
}

// Saving would replace a version of the file the user never saw: ask first.
void ask_about_change(const std::filesystem::path& to, gui::Window& window,
                      gui::Context<Editor>& cx) {
  gui::PromptRequest request;
  request.level = gui::PromptLevel::Warning;
  request.message = shown_path(to) + " changed on disk since it was opened or saved.";
  request.detail = "Overwrite it with the text of this editor, or reload it from disk?";
  request.buttons = {"Overwrite", "Reload", "Cancel"};
  auto answer = window.prompt(request);
  cx.spawn([answer = std::move(answer), to, id = window.id()](gui::WeakEntity<Editor> weak,
                                                              gui::App& app) mutable {
      return changed_on_disk_task(std::move(answer), std::move(weak), std::move(to), id, app);
    }).detach();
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
  // A save that formats writes the file when the formatting ends; a file that changed on
  // disk is asked about first, before any formatting.
  if (settings::current().format_on_save && !changed_on_disk(*path) && format_document(true, cx))
    return;
  write_to(*path, window, cx);
}

Result<void> write_text_of(const text::Buffer& buffer, const std::filesystem::path& to) {
  try {
    return platform::write_file_atomic(to, buffer.text());
  } catch (const std::bad_alloc&) {
    return err("There isn't enough memory left to write it.");
  }
}

bool Editor::save_or_prompt(gui::Window& window, gui::Context<Editor>& cx) {
  if (path) return write_to(*path, window, cx);
  ask_for_path(*this, window, cx);
  return false;
}

bool Editor::changed_on_disk(const std::filesystem::path& to) const {
  if (!path || !same_file_path(*path, to)) return false;
  std::optional<platform::FileStamp> now = platform::file_stamp(to);
  return now && now != disk_stamp;
}

bool Editor::write_to(const std::filesystem::path& to, gui::Window& window,
                      gui::Context<Editor>& cx) {
  if (changed_on_disk(to)) {
    ask_about_change(to, window, cx);
    return false;
  }
  return overwrite(to, window, cx);
}

bool Editor::overwrite(const std::filesystem::path& to, gui::Window& window,
                       gui::Context<Editor>& cx) {
  auto written = save_to(to, cx);
  if (written) return true;
  show_failure("Couldn't save " + shown_path(to), written.message(), window);
  return false;
}

Result<void> Editor::save_to(const std::filesystem::path& to, gui::Context<Editor>& cx) {
  ORV_TRY(write_text_of(buffer, to));
  saved_revision = revision;
  disk_stamp = platform::file_stamp(to);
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
  disk_stamp = platform::file_stamp(*path);
  return true;
}

Result<void> Editor::reload_over_edits(gui::Context<Editor>& cx) {
  if (!path) return err("The editor has no file.");
  std::optional<platform::FileStamp> stamp = platform::file_stamp(*path);
  auto text = platform::read_text_file(*path);
  if (!text) return text.error();
  if (*text != buffer.text()) replace_all_text(*text, cx);
  saved_revision = revision;
  disk_stamp = stamp;
  cx.notify();
  return {};
}

}  // namespace editor
