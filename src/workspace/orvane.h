// The root view of the one window. Until the workspace's projects and tabs exist it
// shows one editor: of the file named on the command line, else of a new untitled file.
// It carries the "Workspace" key context and the root focus handle.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "editor/editor.h"
#include "gui/element.h"
#include "workspace/lsp_host.h"

namespace workspace {

class Orvane {
 public:
  // `path`: the first command-line argument; a file opens in the editor.
  Orvane(std::optional<std::filesystem::path> path, gui::Window& window, gui::Context<Orvane>& cx);
  gui::AnyElement render(gui::Window& window, gui::Context<Orvane>& cx);

  const std::optional<std::filesystem::path>& initial_path() const { return initial_path_; }
  const gui::FocusHandle& focus_handle() const { return focus_; }
  const gui::Entity<editor::Editor>& editor() const { return editor_; }

  // Links an editor to the server of its language, starting the server when none runs
  // for its root yet; detaches it when its language has none.
  void ensure_language_server(const gui::Entity<editor::Editor>& editor, gui::Window& window,
                              gui::Context<Orvane>& cx);
  const lsp_host::ServerRegistry& language_servers() const { return language_servers_; }
  // Starts the server of an editor's language anew when the editor is edited after the
  // server's process ended (within the registry's restart budget).
  gui::Subscription restart_language_server_on_edit(const gui::Entity<editor::Editor>& editor,
                                                    gui::Context<Orvane>& cx);

 private:
  std::optional<std::filesystem::path> initial_path_;
  gui::FocusHandle focus_;
  gui::Entity<editor::Editor> editor_;
  // The folders of the open projects; until projects exist, the folder opened at start.
  std::vector<std::filesystem::path> project_roots_;
  lsp_host::ServerRegistry language_servers_;
  gui::Subscription editor_events_;
};

}  // namespace workspace
