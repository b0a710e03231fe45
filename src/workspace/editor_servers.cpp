#include "workspace/editor_servers.h"

#include "workspace/orvane.h"

namespace workspace {

const lsp::ServerSpec* link_language_server(lsp_host::ServerRegistry& servers,
                                            const gui::Entity<editor::Editor>& editor,
                                            const std::vector<std::filesystem::path>& project_roots,
                                            gui::App& app) {
  const editor::Editor& e = editor.read(app);
  lsp_host::Attachment attachment = servers.ensure(e.path, e.language->name, project_roots, app);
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
        ed.open_in_language_server(std::move(*attachment.server), cx);
      });
      break;
  }
  return attachment.install_offer;
}

lsp_host::ServerRegistry::Observe redraw_on_server_change(gui::WeakEntity<Orvane> workspace) {
  return [workspace](const gui::Entity<lsp::LanguageServer>& server, gui::App& app) {
    return app.observe(server, [workspace](gui::Entity<lsp::LanguageServer>, gui::App& app) {
      workspace.update(app, [](Orvane&, gui::Context<Orvane>& cx) { cx.notify(); });
    });
  };
}

void Orvane::ensure_language_server(const gui::Entity<editor::Editor>& editor, gui::Window&,
                                    gui::Context<Orvane>& cx) {
  link_language_server(language_servers_, editor, project_roots_, cx.app());
}

}  // namespace workspace
