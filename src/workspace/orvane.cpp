#include "workspace/orvane.h"

#include <system_error>

#include "workspace/editor_servers.h"
#include "workspace/files.h"

namespace workspace {

namespace {

// The file's text, or none with the error shown in a dialog.
std::optional<std::string> open_text(const std::filesystem::path& path, gui::Window& window) {
  auto text = read_text_file(path);
  if (text) return std::move(*text);
  gui::PromptRequest request;
  request.level = gui::PromptLevel::Warning;
  request.message = "Can't open \u201c" + path.filename().string() + "\u201d";
  request.detail = text.message();
  request.buttons = {"OK"};
  auto answer = window.prompt(request);
  (void)answer;
  return std::nullopt;
}

}  // namespace

Orvane::Orvane(std::optional<std::filesystem::path> path, gui::Window& window,
               gui::Context<Orvane>& cx)
    : initial_path_(std::move(path)),
      focus_(gui::FocusHandle::create()),
      // No view of the window shows a server's state beyond its editors yet, and those
      // follow their servers themselves: the servers go unobserved for now.
      language_servers_(lsp_host::ServerRegistry::Observe()) {
  std::optional<std::filesystem::path> file;
  std::string text;
  std::error_code ec;
  std::filesystem::path root = std::filesystem::current_path(ec);
  if (initial_path_ && !std::filesystem::is_directory(*initial_path_, ec)) {
    file = std::filesystem::absolute(*initial_path_, ec);
    if (ec) file = *initial_path_;
    root = file->parent_path();
    // A file that does not exist yet opens empty and is created by the first save. One
    // that can't be read (binary, too large, unreadable) opens untitled, so that saving
    // never replaces it with the empty text.
    if (std::filesystem::exists(*file, ec)) {
      auto read = open_text(*file, window);
      if (read) {
        text = std::move(*read);
      } else {
        file.reset();
      }
    }
  } else if (initial_path_) {
    root = *initial_path_;
  }
  editor_ = cx.create<editor::Editor>([&](gui::Context<editor::Editor>& ecx) {
    return editor::Editor::create(file, text, root, ecx);
  });
  editor_.read(cx.app()).focus_handle.focus(window);
  project_roots_ = {root};
  ensure_language_server(editor_, window, cx);
  editor_events_ = restart_language_server_on_edit(editor_, cx);
}

gui::AnyElement Orvane::render(gui::Window&, gui::Context<Orvane>&) {
  return gui::div()
      .id("workspace")
      .key_context("Workspace")
      .track_focus(focus_)
      .size_full()
      .bg(gui::rgb(0x181918))
      .child(editor_);
}

}  // namespace workspace
