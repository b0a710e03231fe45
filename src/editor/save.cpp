// Saving an editor's file: the save action with its dialog for untitled files, the
// question before writing over a file that changed or was deleted on disk, the write
// through the platform's safe writer with the critical dialog on failure (which offers
// another place when the file's folder is gone), the save from the close prompt, and
// reloading from disk.
#include <new>
#include <utility>

#include "editor/editor.h"
#include "editor/save.h"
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
  weak.update(app, [&](Editor& e, gui::Context<Editor>& cx) { write_to(e, to, *w, cx); });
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

// The answers to the questions about a file changed or deleted on disk. A deleted file
// has no reload: its question offers "Save" and "Cancel".
enum ChangedAnswer : size_t { kOverwrite = 0, kReload = 1, kCancel = 2 };

gui::Task<> changed_on_disk_task(gui::Reply<size_t> answer, gui::WeakEntity<Editor> weak,
                                 std::filesystem::path to, bool deleted, gui::WindowId window,
                                 gui::App& app) {
  std::optional<size_t> chosen = co_await answer;
  if (!chosen || *chosen > (deleted ? kOverwrite : kReload)) co_return;
  gui::Window* w = app.window(window);
  if (!w) co_return;
  weak.update(app, [&](Editor& e, gui::Context<Editor>& cx) {
    // The editor moved to another file meanwhile: the question was about the old one.
    if (!e.path || !same_file_path(*e.path, to)) return;
    if (*chosen == kOverwrite) {
      overwrite(e, to, *w, cx);
      return;
    }
    auto reloaded = reload_over_edits(e, cx);
    if (!reloaded) show_failure("Couldn't reload " + shown_path(to), reloaded.message(), *w);
  });
}

// Saving would replace a version of the file the user never saw, or bring back one that
// was deleted: ask first. Enter keeps things as they are: it cancels, or reloads an
// editor that holds no unsaved change.
void ask_about_change(Editor& e, const std::filesystem::path& to, gui::Window& window,
                      gui::Context<Editor>& cx) {
  const bool deleted = deleted_on_disk(e, to);
  gui::PromptRequest request;
  request.level = gui::PromptLevel::Warning;
  if (deleted) {
    request.message = shown_path(to) + " was deleted on disk since it was opened or saved.";
    request.detail = "Save it again with the text of this editor?";
    request.buttons = {"Save", "Cancel"};
    request.default_button = 1;
  } else {
    request.message = shown_path(to) + " changed on disk since it was opened or saved.";
    request.detail = "Overwrite it with the text of this editor, or reload it from disk?";
    request.buttons = {"Overwrite", "Reload", "Cancel"};
    request.default_button = is_modified(e) ? kCancel : kReload;
  }
  auto answer = window.prompt(request);
  cx.spawn([answer = std::move(answer), to, deleted, id = window.id()](gui::WeakEntity<Editor> weak,
                                                                       gui::App& app) mutable {
      return changed_on_disk_task(std::move(answer), std::move(weak), std::move(to), deleted, id,
                                  app);
    }).detach();
}

// The save dialog, proposing `name` in `folder`.
void ask_for_path(const std::filesystem::path& folder, const std::string& name, gui::Window& window,
                  gui::Context<Editor>& cx) {
  auto answer = cx.app().prompt_for_new_path(folder, name);
  cx.spawn([answer = std::move(answer), id = window.id()](gui::WeakEntity<Editor> weak,
                                                          gui::App& app) mutable {
      return save_as_task(std::move(answer), std::move(weak), id, app);
    }).detach();
}

// The folder a file was in is gone (renamed or removed): no write there can work.
bool folder_gone(const std::filesystem::path& file) {
  std::error_code ec;
  return !std::filesystem::is_directory(file.parent_path(), ec);
}

// The nearest folder above `file` that still exists, where the save dialog opens.
std::filesystem::path nearest_folder(const Editor& e, const std::filesystem::path& file) {
  std::error_code ec;
  for (std::filesystem::path p = file.parent_path(); !p.empty(); p = p.parent_path()) {
    if (std::filesystem::is_directory(p, ec)) return p;
    if (p == p.parent_path()) break;
  }
  return e.root;
}

gui::Task<> elsewhere_task(gui::Reply<size_t> answer, gui::WeakEntity<Editor> weak,
                           std::filesystem::path to, gui::WindowId window, gui::App& app) {
  std::optional<size_t> chosen = co_await answer;
  if (chosen != 0) co_return;
  gui::Window* w = app.window(window);
  if (!w) co_return;
  weak.update(app, [&](Editor& e, gui::Context<Editor>& cx) {
    ask_for_path(nearest_folder(e, to), to.filename().string(), *w, cx);
  });
}

// A write that failed since the file's folder is gone: the text can still go elsewhere.
void offer_elsewhere(const std::filesystem::path& to, const std::string& error, gui::Window& window,
                     gui::Context<Editor>& cx) {
  gui::PromptRequest request;
  request.level = gui::PromptLevel::Critical;
  request.message = "Couldn't save " + shown_path(to);
  request.detail = error + "\n\nIts folder was renamed or removed. Save the text somewhere else?";
  request.buttons = {"Save As…", "Cancel"};
  auto answer = window.prompt(request);
  cx.spawn([answer = std::move(answer), to, id = window.id()](gui::WeakEntity<Editor> weak,
                                                              gui::App& app) mutable {
      return elsewhere_task(std::move(answer), std::move(weak), std::move(to), id, app);
    }).detach();
}

}  // namespace

void save_command(Editor& e, gui::Window& window, gui::Context<Editor>& cx) {
  if (!e.path) {
    ask_for_path(e.root, kUntitledName, window, cx);
    return;
  }
  // A save that formats writes the file when the formatting ends; a file that changed on
  // disk is asked about first, before any formatting.
  if (settings::current().format_on_save && !changed_on_disk(e, *e.path) &&
      format_document(e, true, cx))
    return;
  write_to(e, *e.path, window, cx);
}

Result<void> write_text_of(const text::Buffer& buffer, const std::filesystem::path& to) {
  try {
    return platform::write_file_atomic(to, buffer.text());
  } catch (const std::bad_alloc&) {
    return err("There isn't enough memory left to write it.");
  }
}

bool save_or_prompt(Editor& e, gui::Window& window, gui::Context<Editor>& cx) {
  if (e.path) return write_to(e, *e.path, window, cx);
  ask_for_path(e.root, kUntitledName, window, cx);
  return false;
}

bool changed_on_disk(const Editor& e, const std::filesystem::path& to) {
  if (!e.path || !same_file_path(*e.path, to)) return false;
  std::optional<platform::FileStamp> now = platform::file_stamp(to);
  return now ? now != e.disk_stamp : deleted_on_disk(e, to);
}

bool deleted_on_disk(const Editor& e, const std::filesystem::path& to) {
  if (!e.path || !same_file_path(*e.path, to) || !e.disk_stamp) return false;
  std::error_code ec;
  // With its folder gone the write fails, and its failure offers another place.
  return std::filesystem::status(to, ec).type() == std::filesystem::file_type::not_found &&
         !folder_gone(to);
}

bool write_to(Editor& e, const std::filesystem::path& to, gui::Window& window,
              gui::Context<Editor>& cx) {
  // Neither overwriting nor reloading can work on a folder: say so rather than ask.
  std::error_code ec;
  if (std::filesystem::is_directory(to, ec)) {
    show_failure("Couldn't save " + shown_path(to),
                 shown_path(to) + " is now a folder, not a file. Save the text somewhere else.",
                 window);
    return false;
  }
  if (changed_on_disk(e, to)) {
    ask_about_change(e, to, window, cx);
    return false;
  }
  return overwrite(e, to, window, cx);
}

bool overwrite(Editor& e, const std::filesystem::path& to, gui::Window& window,
               gui::Context<Editor>& cx) {
  auto written = save_to(e, to, cx);
  if (written) return true;
  if (folder_gone(to))
    offer_elsewhere(to, written.message(), window, cx);
  else
    show_failure("Couldn't save " + shown_path(to), written.message(), window);
  return false;
}

Result<void> save_to(Editor& e, const std::filesystem::path& to, gui::Context<Editor>& cx) {
  ORV_TRY(write_text_of(e.buffer, to));
  e.saved_revision = e.revision;
  e.disk_stamp = platform::file_stamp(to);
  // Opening refuses a file over the limit: the user learns it now, while the text is still
  // here to cut, rather than at the next opening, in a sentence too long for a notice.
  if (e.disk_stamp && static_cast<size_t>(e.disk_stamp->size) > platform::kMaxTextFileBytes &&
      !e.warned_over_open_limit) {
    e.warned_over_open_limit = true;
    cx.emit(EditorEvent{EditorEvent::Tell{
        "Saved, but the file is now larger than 8 MB and won't open here again until "
        "it is smaller."}});
  }
  if (!e.path || !same_file_path(*e.path, to)) {
    e.language = &syntax::language_for_path(to);
    e.line_states.clear();
    e.path = to;
    cx.emit(EditorEvent{EditorEvent::PathChanged{}});
  }
  cx.emit(EditorEvent{EditorEvent::Saved{}});
  cx.notify();
  return {};
}

bool reload_from_disk(Editor& e, gui::Context<Editor>& cx) {
  if (!e.path || is_modified(e)) return false;
  auto text = platform::read_text_file(*e.path);
  if (!text) return false;
  if (*text == e.buffer.text()) return false;
  replace_all_text(e, *text, cx);
  if (!e.undo_stack.empty()) e.undo_stack.pop_back();
  e.saved_revision = e.revision;
  e.disk_stamp = platform::file_stamp(*e.path);
  return true;
}

Result<void> reload_over_edits(Editor& e, gui::Context<Editor>& cx) {
  if (!e.path) return err("The editor has no file.");
  std::optional<platform::FileStamp> stamp = platform::file_stamp(*e.path);
  auto text = platform::read_text_file(*e.path);
  if (!text) return text.error();
  if (*text != e.buffer.text()) replace_all_text(e, *text, cx);
  e.saved_revision = e.revision;
  e.disk_stamp = stamp;
  cx.notify();
  return {};
}

}  // namespace editor
