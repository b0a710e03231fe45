// The root view's side of installing a missing language server: the offer is recorded
// once per server unless dismissed, and a finished install starts the servers anew.
#include "workspace/orvane.h"

namespace workspace {

void Orvane::offer_install(const lsp::ServerSpec& server, gui::Context<Orvane>& cx) {
  InstallOffer offer{server};
  if (dismissed_offers.count(offer.key())) return;
  install_offer = std::move(offer);
  cx.notify();
}

void Orvane::server_installed(std::string_view server_id, gui::Window& window,
                              gui::Context<Orvane>& cx) {
  language_servers_.remove_server(server_id);
  for (const Tab& tab : all_tabs()) ensure_language_server(tab, window, cx);
}

}  // namespace workspace
