/*
 * Asks the registry what an editor's file and language call for, then carries the answer out on
 * the editor: leave it, detach it or link it. When the registry replaced a failed server, the
 * other editors still linked to that one are moved first. Each change to an editor goes through
 * its entity's update.
 */
#include "workspace/servers/editor_servers.h"

#include "editor/facts.h"
#include "editor/language.h"
#include "editor/operations.h"
#include "syntax/language.h"

namespace workspace::servers {

void link_language_server(servers::ServerRegistry& servers,
                          const gui::Entity<editor::Editor>& editor,
                          const std::vector<std::filesystem::path>& project_roots, gui::App& app,
                          servers::ServerRegistry::OfferInstall offer_install, bool retry_failed,
                          const std::vector<gui::Entity<editor::Editor>>& others) {
  // Copied out: starting a server creates an entity, which the editor's reference must not span.
  const std::optional<std::filesystem::path> path = editor::path_of(editor.read(app));
  const std::string_view language = editor::language_of(editor.read(app))->name;
  servers::Attachment attachment =
      servers.ensure(path, language, project_roots, app, std::move(offer_install), retry_failed);
  // `replaced` comes with a newly started server, so `attachment.server` is set here. It is passed
  // as a copy in this loop, because the switch below still has to link `editor` itself and moves
  // the handle away.
  if (attachment.replaced) {
    for (const auto& other : others) {
      if (other == editor) continue;
      other.update(app, [&](editor::Editor& ed, gui::Context<editor::Editor>& cx) {
        // Editors without a document, or linked to some other server, are passed over.
        if (editor::lsp_document_of(ed) &&
            editor::lsp_document_of(ed)->server == *attachment.replaced)
          editor::open_in_language_server(ed, *attachment.server, cx);
      });
    }
  }
  switch (attachment.kind) {
    case servers::Attachment::Kind::LeaveAlone:
      break;
    case servers::Attachment::Kind::Detach:
      editor.update(app, [](editor::Editor& ed, gui::Context<editor::Editor>& cx) {
        editor::detach_language_server(ed, cx);
      });
      break;
    case servers::Attachment::Kind::Link:
      editor.update(app, [&](editor::Editor& ed, gui::Context<editor::Editor>& cx) {
        // A server that ended and may not start again yet: the link stays as it is.
        const bool same_ended = editor::lsp_document_of(ed) &&
                                editor::lsp_document_of(ed)->server == *attachment.server &&
                                attachment.server->read(app).process_ended();
        // Opening again on the same ended server would gain nothing; a different server, or the
        // same one still running, is opened normally.
        if (!same_ended) editor::open_in_language_server(ed, std::move(*attachment.server), cx);
      });
      break;
  }
}

}  // namespace workspace::servers
