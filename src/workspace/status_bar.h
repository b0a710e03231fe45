// The status bar under the editor surface: on the left the active project's branch, the
// terminal and problems buttons; on the right, for the active editor, its notice, its
// language server's state, the cursor position, the indentation and the language.
// Also what it reads: an editor's language-server state and the project's diagnostic
// counts.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/forward.h"
#include "gui/element.h"
#include "workspace/problems/group.h"
#include "workspace/servers/lsp_host.h"

namespace workspace {

class Orvane;

// Where an editor's language server stands, as the status bar tells it.
struct LspStatus {
  enum class Kind { None, Starting, Ready, Busy, Failed, NotLoaded };
  Kind kind = Kind::None;
  // The progress text (Busy), the error (Failed) or the server's message (NotLoaded).
  std::string text;
  bool operator==(const LspStatus&) const = default;
};

// The state of the server `editor` is linked to; None without a link.
LspStatus lsp_status(const editor::Editor& editor, const gui::App& app);
// The state of a linked server.
LspStatus lsp_status(const lsp::LanguageServer& server);

// Errors and warnings of the documents under `root`, in the servers whose root lies
// under `root` too.
struct ProblemCounts {
  size_t errors = 0;
  size_t warnings = 0;
};
ProblemCounts count_under_path(const servers::ServerRegistry& servers,
                               const std::filesystem::path& root, const gui::App& app);
// The same counted from the groups the problems list keeps: a frame adds up a count a
// file rather than going through every diagnostic.
ProblemCounts count_problems(const std::vector<problems::ProblemGroup>& groups);

// "Tabs" for a unit of one tab, else "Spaces: N" with N the unit's width.
std::string indentation_label(const std::string& indent_unit);

// The bar, the last child of the editor area's centre column.
gui::AnyElement status_bar(Orvane& workspace, gui::Window& window, gui::Context<Orvane>& cx);

// The bar as a view of its own: a keystroke draws it and the editor anew, the window
// around them replays.
struct StatusBarView {
  gui::WeakEntity<Orvane> root;
  gui::AnyElement render(gui::Window& window, gui::Context<StatusBarView>& cx);
};

// The bar's place in the centre column: its view, made on first use, cached.
gui::AnyElement status_bar_view(Orvane& workspace, gui::Context<Orvane>& cx);

}  // namespace workspace

namespace workspace::style {

// The status bar buttons' hover: the common hover ground, text in the icon grey.
gui::Div editor_area_hover(gui::Div element);

}  // namespace workspace::style
