// The workspace's side of the language servers of open editors: an editor is linked to
// the server of its language under its project (started and shared through the server
// registry), or detached when its language has none.
#pragma once

#include <filesystem>
#include <vector>

#include "editor/forward.h"
#include "gui/entity.h"
#include "gui/forward.h"
#include "workspace/servers/lsp_host.h"

namespace workspace::servers {

// Links `editor` to the server of its language for the projects at `project_roots`,
// starting the server in `servers` when none runs for its root yet. An untitled editor
// or a file outside every project is left as it is. `offer_install` hears of a server
// this call started whose program turns out not to be installed. With `retry_failed`
// (the editor's file was just opened) a server that failed to start is started anew,
// and the editors of `others` that were linked to the failed one follow it.
void link_language_server(servers::ServerRegistry& servers,
                          const gui::Entity<editor::Editor>& editor,
                          const std::vector<std::filesystem::path>& project_roots, gui::App& app,
                          servers::ServerRegistry::OfferInstall offer_install = {},
                          bool retry_failed = false,
                          const std::vector<gui::Entity<editor::Editor>>& others = {});

}  // namespace workspace::servers
