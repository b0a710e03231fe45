// The language servers' and installs' operations over the root view: linking editors to
// their servers, starting a server again, what an install changes, and telling the
// servers of files written behind the editors (defined in servers/root.cpp). The
// features whose row of the feature table names the servers, and the files of
// workspace/, call them.
#pragma once

#include <string_view>
#include <vector>

#include "editor/forward.h"
#include "gui/forward.h"

namespace format {
struct FormatterInstall;
}  // namespace format
namespace lsp {
struct FileChange;
}  // namespace lsp
namespace workspace {
class Orvane;
}  // namespace workspace

namespace workspace::servers {

class ServerRegistry;

// Links an editor to the server of its language under its project, starting and
// sharing one server per (server root, server id); detaches it when its language has
// none. A server whose program is missing is offered for installation once.
// `opening`: the editor's file was just opened, which starts a server that failed to
// start once more.
void ensure_language_server(Orvane& ws, const gui::Entity<editor::Editor>& editor,
                            gui::Window& window, gui::Context<Orvane>& cx, bool opening = false);
// Links `editor` to its server again once that server's process has ended.
void restart_language_server(Orvane& ws, const gui::Entity<editor::Editor>& editor,
                             gui::Context<Orvane>& cx);
// After an install of `server_id`: its servers go and every editor is linked anew.
void server_installed(Orvane& ws, std::string_view server_id, gui::Window& window,
                      gui::Context<Orvane>& cx);
// The servers in use, one per (server root, server id).
const ServerRegistry& registry(const Orvane& ws);
// The program wrote files on disk that no editor holds: the servers that read them
// hear of it, after every editor's unsent edits, so none goes on with the old text.
void tell_servers_of_written_files(Orvane& ws, const std::vector<lsp::FileChange>& changes,
                                   gui::Context<Orvane>& cx);
// An editor's format command found no formatter it can use: offered in the toast.
void offer_formatter_install(Orvane& ws, format::FormatterInstall install,
                             const gui::Entity<editor::Editor>& editor, gui::Context<Orvane>& cx);

}  // namespace workspace::servers
