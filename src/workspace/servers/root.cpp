// The root view's side of installing a missing language server or formatter: offers go
// to the install toast's model, which remembers declined ones, and a finished server
// install starts the servers anew.
#include "workspace/servers/root.h"

#include "editor/operations.h"
#include "workspace/orvane.h"
#include "workspace/servers/editor_servers.h"
#include "workspace/servers/lsp_host.h"
#include "workspace/servers/lsp_install.h"
#include "workspace/servers/state.h"

namespace workspace::servers {

namespace {

// `failure`: why the program found didn't start; none when none was found.
void offer_install(Orvane& ws, const lsp::ServerSpec& server,
                   const std::optional<std::string>& failure, gui::Context<Orvane>& cx) {
  state(ws).installs.update(cx.app(), [&](Installs& i, gui::Context<Installs>& icx) {
    i.offer_install(InstallOffer{InstallOffer::Server{server, failure}}, icx);
  });
}

}  // namespace

void offer_formatter_install(Orvane& ws, format::FormatterInstall install, const Tab& editor,
                             gui::Context<Orvane>& cx) {
  state(ws).installs.update(cx.app(), [&](Installs& i, gui::Context<Installs>& icx) {
    i.offer_formatter_install(std::move(install), editor.downgrade(), icx);
  });
}

void server_installed(Orvane& ws, std::string_view server_id, gui::Window& window,
                      gui::Context<Orvane>& cx) {
  ws.language_servers->remove_server(server_id);
  for (const Tab& tab : all_tabs(ws)) ensure_language_server(ws, tab, window, cx);
}

const ServerRegistry& registry(const Orvane& ws) {
  return *ws.language_servers;
}

void tell_servers_of_written_files(Orvane& ws, const std::vector<lsp::FileChange>& changes,
                                   gui::Context<Orvane>& cx) {
  if (changes.empty()) return;
  // An editor's edits made in the same step (a rename's edits in the open file) go
  // first, so the server never pairs the new disk with the editor's old text.
  for (const Tab& tab : all_tabs(ws))
    tab.update(cx.app(), [](editor::Editor& e, gui::Context<editor::Editor>& ecx) {
      editor::flush_lsp_changes(e, ecx);
    });
  tell_servers_of_changes(ws.language_servers->servers(), changes, cx.app());
}

void restart_language_server(Orvane& ws, const Tab& editor, gui::Context<Orvane>& cx) {
  link_language_server(*ws.language_servers, editor, project_roots(ws), cx.app());
}

void ensure_language_server(Orvane& ws, const gui::Entity<editor::Editor>& editor, gui::Window&,
                            gui::Context<Orvane>& cx, bool opening) {
  auto offer = [weak = cx.weak_self()](const lsp::ServerSpec& missing,
                                       const std::optional<std::string>& failure, gui::App& app) {
    weak.update(app, [&](Orvane& o, gui::Context<Orvane>& ocx) {
      offer_install(o, missing, failure, ocx);
    });
  };
  link_language_server(*ws.language_servers, editor, project_roots(ws), cx.app(), std::move(offer),
                       opening, opening ? all_tabs(ws) : std::vector<Tab>{});
}

}  // namespace workspace::servers
