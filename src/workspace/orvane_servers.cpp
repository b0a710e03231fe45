// The root view's side of installing a missing language server or formatter: offers go
// to the install toast's model, which remembers declined ones, and a finished server
// install starts the servers anew.
#include "workspace/orvane.h"

namespace workspace {

void Orvane::offer_install(const lsp::ServerSpec& server, gui::Context<Orvane>& cx) {
  installs.update(
      cx.app(), [&](lsp_install::Installs& i, gui::Context<lsp_install::Installs>& icx) {
        i.offer_install(lsp_install::InstallOffer{lsp_install::InstallOffer::Server{server}}, icx);
      });
}

void Orvane::offer_formatter_install(format::FormatterInstall install, const Tab& editor,
                                     gui::Context<Orvane>& cx) {
  installs.update(cx.app(),
                  [&](lsp_install::Installs& i, gui::Context<lsp_install::Installs>& icx) {
                    i.offer_formatter_install(std::move(install), editor.downgrade(), icx);
                  });
}

void Orvane::server_installed(std::string_view server_id, gui::Window& window,
                              gui::Context<Orvane>& cx) {
  language_servers_.remove_server(server_id);
  for (const Tab& tab : all_tabs()) ensure_language_server(tab, window, cx);
}

}  // namespace workspace
