// The root view's side of the extensions page and the install toast: their models are
// made with the workspace, their changes redraw it, the add-extension input submits to
// the page's model, and a finished server install restarts that server's editors.
#include "workspace/extensions_page/root.h"
#include "workspace/editor_pages.h"
#include "workspace/extensions_page/model.h"
#include "workspace/extensions_page/state.h"
#include "workspace/orvane.h"
#include "workspace/servers/lsp_host.h"
#include "workspace/servers/lsp_install.h"
#include "workspace/servers/root.h"
#include "workspace/servers/state.h"

namespace workspace::extensions_page {

namespace {

using extensions_page::ExtensionsEvent;
using extensions_page::ExtensionsModel;
using servers::InstallEvent;
using servers::Installs;
using ui::text_input::SubmitEvent;
using ui::text_input::TextInput;

}  // namespace

// The caller must have created source_input beforehand, because it is subscribed to here. Both
// models are created before the observe and subscribe calls that take their handles, and each
// returned subscription goes into ws.subscriptions instead of being dropped at the end of the
// statement.
void new_extension_services(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx) {
  gui::App& app = cx.app();
  ExtensionsPageState& extensions_page = state(ws);
  // Taken by reference: the assignment below stores the new handle in the servers state itself,
  // and a copy would leave that state without its model.
  gui::Entity<Installs>& installs = servers::state(ws).installs;
  extensions_page.model =
      app.create<ExtensionsModel>([](gui::Context<ExtensionsModel>&) { return ExtensionsModel(); });
  installs = app.create<Installs>([](gui::Context<Installs>&) { return Installs(); });
  // The second parameter is auto so that one lambda serves both observers, whose entity types
  // differ.
  const auto redraw = [](Orvane&, auto, gui::Context<Orvane>& cx) { cx.notify(); };
  ws.subscriptions.push_back(cx.observe(extensions_page.model, redraw));
  ws.subscriptions.push_back(cx.observe(installs, redraw));
  ws.subscriptions.push_back(cx.subscribe<SubmitEvent>(
      extensions_page.source_input, [](Orvane& self, auto input, const SubmitEvent&, auto& cx) {
        // Copied out of the input before submitting, as the ExtensionsEvent handler below clears
        // that same input.
        const std::string text(input.read(cx.app()).text().view());
        state(self).model.update(cx.app(),
                                 [&](ExtensionsModel& m, gui::Context<ExtensionsModel>& mcx) {
                                   m.submit_extension_input(text, mcx);
                                 });
      }));
  // A successful install empties the input, whichever button started it.
  ws.subscriptions.push_back(cx.subscribe<ExtensionsEvent>(
      extensions_page.model, [](Orvane& self, auto, const ExtensionsEvent&, auto& cx) {
        state(self).source_input.update(
            cx.app(), [](TextInput& input, TextInput::Cx& icx) { input.clear(icx); });
      }));
  // Captures the window's id, not the reference, because the handler runs after this function has
  // returned. The window is looked up again for each event, and if the lookup gives null no
  // editors are restarted.
  ws.subscriptions.push_back(cx.subscribe<InstallEvent>(
      installs, [id = window.id()](Orvane& self, auto, const InstallEvent& event, auto& cx) {
        // Relies on the event holding ServerInstalled: std::get throws on another alternative.
        const auto& installed = std::get<InstallEvent::ServerInstalled>(event.value);
        if (gui::Window* w = cx.app().window(id))
          servers::server_installed(self, installed.descriptor.id, *w, cx);
      }));
}

void open_extensions_page(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx) {
  ExtensionsPageState& extensions_page = state(ws);
  // Runs before the flags are set, so whatever it hides, this page ends up open and shown.
  hide_pages(ws);
  extensions_page.open = extensions_page.shown = true;
  extensions_page.model.update(cx.app(),
                               [](ExtensionsModel& m, gui::Context<ExtensionsModel>& mcx) {
                                 using State = extensions_page::CatalogState;
                                 // A failed catalogue is fetched again on the next opening. In any
                                 // other state nothing is requested, so reopening the page doesn't
                                 // repeat the load.
                                 if (std::holds_alternative<State::NotLoaded>(m.catalog.value) ||
                                     std::holds_alternative<State::Failed>(m.catalog.value))
                                   m.load_catalog(mcx);
                               });
  extensions_page.source_input.read(cx.app()).focus_handle().focus(window);
  cx.notify();
}

}  // namespace workspace::extensions_page
