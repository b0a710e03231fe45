#include "workspace/orvane.h"

#include <system_error>

#include "workspace/files.h"

namespace workspace {

namespace {

// The file's text, or an empty editor with the error shown in a dialog.
std::string open_text(const std::filesystem::path& path, gui::Window& window) {
  auto text = read_text_file(path);
  if (text) return std::move(*text);
  gui::PromptRequest request;
  request.level = gui::PromptLevel::Warning;
  request.message = "Can't open \u201c" + path.filename().string() + "\u201d";
  request.detail = text.message();
  request.buttons = {"OK"};
  auto answer = window.prompt(request);
  (void)answer;
  return {};
}

}  // namespace

Orvane::Orvane(std::optional<std::filesystem::path> path, gui::Window& window,
               gui::Context<Orvane>& cx)
    : initial_path_(std::move(path)), focus_(gui::FocusHandle::create()) {
  std::optional<std::filesystem::path> file;
  std::string text;
  std::error_code ec;
  std::filesystem::path root = std::filesystem::current_path(ec);
  if (initial_path_ && !std::filesystem::is_directory(*initial_path_, ec)) {
    file = std::filesystem::absolute(*initial_path_, ec);
    if (ec) file = *initial_path_;
    root = file->parent_path();
    // A file that does not exist yet opens empty and is created by the first save.
    if (std::filesystem::exists(*file, ec)) text = open_text(*file, window);
  } else if (initial_path_) {
    root = *initial_path_;
  }
  editor_ = cx.create<editor::Editor>([&](gui::Context<editor::Editor>& ecx) {
    return editor::Editor::create(file, text, root, ecx);
  });
  editor_.read(cx.app()).focus_handle.focus(window);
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
