// The root view of the one window. Until the workspace's projects and tabs exist it
// shows one editor: of the file named on the command line, else of a new untitled file.
// It carries the "Workspace" key context and the root focus handle.
#pragma once

#include <filesystem>
#include <optional>

#include "editor/editor.h"
#include "gui/element.h"

namespace workspace {

class Orvane {
 public:
  // `path`: the first command-line argument; a file opens in the editor.
  Orvane(std::optional<std::filesystem::path> path, gui::Window& window, gui::Context<Orvane>& cx);
  gui::AnyElement render(gui::Window& window, gui::Context<Orvane>& cx);

  const std::optional<std::filesystem::path>& initial_path() const { return initial_path_; }
  const gui::FocusHandle& focus_handle() const { return focus_; }
  const gui::Entity<editor::Editor>& editor() const { return editor_; }

 private:
  std::optional<std::filesystem::path> initial_path_;
  gui::FocusHandle focus_;
  gui::Entity<editor::Editor> editor_;
};

}  // namespace workspace
