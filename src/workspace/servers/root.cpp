// The root view's side of installing a missing language server or formatter: offers go
// to the install toast's model, which remembers declined ones, and a finished server
// install starts the servers anew.
#include "editor/operations.h"
#include "workspace/orvane.h"
#include "workspace/servers/editor_servers.h"
#include "workspace/servers/lsp_host.h"
#include "workspace/servers/lsp_install.h"

using workspace::servers::link_language_server;

namespace workspace {

using servers::link_language_server;

void Orvane::offer_install(const lsp::ServerSpec& server, const std::optional<std::string>& failure,
                           gui::Context<Orvane>& cx) {
  installs.update(cx.app(), [&](servers::Installs& i, gui::Context<servers::Installs>& icx) {
    i.offer_install(servers::InstallOffer{servers::InstallOffer::Server{server, failure}}, icx);
  });
}

void Orvane::offer_formatter_install(format::FormatterInstall install, const Tab& editor,
                                     gui::Context<Orvane>& cx) {
  installs.update(cx.app(), [&](servers::Installs& i, gui::Context<servers::Installs>& icx) {
    i.offer_formatter_install(std::move(install), editor.downgrade(), icx);
  });
}

void Orvane::server_installed(std::string_view server_id, gui::Window& window,
                              gui::Context<Orvane>& cx) {
  language_servers_->remove_server(server_id);
  for (const Tab& tab : all_tabs()) ensure_language_server(tab, window, cx);
}

void Orvane::tell_servers_of_written_files(const std::vector<lsp::FileChange>& changes,
                                           gui::Context<Orvane>& cx) {
  if (changes.empty()) return;
  // An editor's edits made in the same step (a rename's edits in the open file) go
  // first, so the server never pairs the new disk with the editor's old text.
  for (const Tab& tab : all_tabs())
    tab.update(cx.app(), [](editor::Editor& e, gui::Context<editor::Editor>& ecx) {
      editor::flush_lsp_changes(e, ecx);
    });
  servers::tell_servers_of_changes(language_servers_->servers(), changes, cx.app());
}

void Orvane::restart_language_server(const Tab& editor, gui::Context<Orvane>& cx) {
  link_language_server(*language_servers_, editor, project_roots(), cx.app());
}

void Orvane::ensure_language_server(const gui::Entity<editor::Editor>& editor, gui::Window&,
                                    gui::Context<Orvane>& cx, bool opening) {
  auto offer = [weak = cx.weak_self()](const lsp::ServerSpec& missing,
                                       const std::optional<std::string>& failure, gui::App& app) {
    weak.update(
        app, [&](Orvane& o, gui::Context<Orvane>& ocx) { o.offer_install(missing, failure, ocx); });
  };
  link_language_server(*language_servers_, editor, project_roots(), cx.app(), std::move(offer),
                       opening, opening ? all_tabs() : std::vector<Tab>{});
}

}  // namespace workspace
