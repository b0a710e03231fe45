/*
 * Connects an editor to a language server and keeps that link current. The registry picks the
 * server from the file's path, its language and the project roots, and its answer says whether to
 * leave the link, drop it or open the document in a server. When the answer also names a replaced
 * server, the other editors still on that one are moved first. The two workspace methods differ in
 * what they hand over: a restart passes no install offer and no other editors.
 */
#include "workspace/editor_servers.h"

#include "workspace/orvane.h"

namespace workspace {

void link_language_server(lsp_host::ServerRegistry& servers,
                          const gui::Entity<editor::Editor>& editor,
                          const std::vector<std::filesystem::path>& project_roots, gui::App& app,
                          lsp_host::ServerRegistry::OfferInstall offer_install, bool retry_failed,
                          const std::vector<gui::Entity<editor::Editor>>& others) {
  // Copied out: starting a server creates an entity, which the editor's reference must not span.
  const std::optional<std::filesystem::path> path = editor.read(app).path;
  // Only a view of the name, so the language object has to outlive the call to ensure below.
  const std::string_view language = editor.read(app).language->name;
  lsp_host::Attachment attachment =
      servers.ensure(path, language, project_roots, app, std::move(offer_install), retry_failed);
  if (attachment.replaced) {
    // This pass has to come before the switch, whose Link case moves attachment.server out.
    // Editors without a document, or on some other server, are left alone, and the editor being
    // linked is skipped because the switch deals with it.
    for (const auto& other : others) {
      if (other == editor) continue;
      other.update(app, [&](editor::Editor& ed, gui::Context<editor::Editor>& cx) {
        if (ed.lsp_document && ed.lsp_document->server == *attachment.replaced)
          ed.open_in_language_server(*attachment.server, cx);
      });
    }
  }
  switch (attachment.kind) {
    case lsp_host::Attachment::Kind::LeaveAlone:
      break;
    case lsp_host::Attachment::Kind::Detach:
      editor.update(app, [](editor::Editor& ed, gui::Context<editor::Editor>& cx) {
        ed.detach_language_server(cx);
      });
      break;
    case lsp_host::Attachment::Kind::Link:
      editor.update(app, [&](editor::Editor& ed, gui::Context<editor::Editor>& cx) {
        // A server that ended and may not start again yet: the link stays as it is.
        const bool same_ended = ed.lsp_document && ed.lsp_document->server == *attachment.server &&
                                attachment.server->read(app).process_ended();
        if (!same_ended) ed.open_in_language_server(std::move(*attachment.server), cx);
      });
      break;
  }
}

void Orvane::restart_language_server(const Tab& editor, gui::Context<Orvane>& cx) {
  link_language_server(language_servers_, editor, project_roots(), cx.app());
}

void Orvane::ensure_language_server(const gui::Entity<editor::Editor>& editor, gui::Window&,
                                    gui::Context<Orvane>& cx, bool opening) {
  // The offer holds the workspace weakly, so it does nothing if it is called after the workspace
  // is gone.
  auto offer = [weak = cx.weak_self()](const lsp::ServerSpec& missing, gui::App& app) {
    weak.update(app, [&](Orvane& o, gui::Context<Orvane>& ocx) { o.offer_install(missing, ocx); });
  };
  // Only an opening retries a failed server and moves the other tabs off a replaced one; otherwise
  // the list is empty.
  link_language_server(language_servers_, editor, project_roots(), cx.app(), std::move(offer),
                       opening, opening ? all_tabs() : std::vector<Tab>{});
}

}  // namespace workspace
