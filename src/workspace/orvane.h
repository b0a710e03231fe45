// The root view of the one window. For now an empty dark view that carries the
// "Workspace" key context and the root focus handle; the workspace fills it in.
#pragma once

#include <filesystem>
#include <optional>

#include "gui/element.h"

namespace workspace {

class Orvane {
 public:
  // `path`: the first command-line argument, opened once the workspace exists.
  Orvane(std::optional<std::filesystem::path> path, gui::Window& window, gui::Context<Orvane>& cx);
  gui::AnyElement render(gui::Window& window, gui::Context<Orvane>& cx);

  const std::optional<std::filesystem::path>& initial_path() const { return initial_path_; }
  const gui::FocusHandle& focus_handle() const { return focus_; }

 private:
  std::optional<std::filesystem::path> initial_path_;
  gui::FocusHandle focus_;
};

}  // namespace workspace
