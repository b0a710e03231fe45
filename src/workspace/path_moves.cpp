/*
 * Carries a rename or removal on disk into the state that holds paths: editor tabs, project roots,
 * terminals, saved groups, expanded folders and the explorer's clipboard and selection. A move
 * rewrites stored paths by prefix, project by project, and ends by saving the project list. A
 * removal closes editors first, then drops folders, projects and the clipboard entry, and finishes
 * with a refresh of the projects.
 */
#include "workspace/path_moves.h"

#include <algorithm>
#include <optional>

#include "editor/facts.h"
#include "editor/operations.h"
#include "terminal/terminal.h"
#include "workspace/explorer/state.h"
#include "workspace/opening.h"
#include "workspace/orvane.h"
#include "workspace/orvane_projects.h"
#include "workspace/orvane_refresh.h"
#include "workspace/orvane_session.h"
#include "workspace/project_list.h"
#include "workspace/saved_panel/store.h"
#include "workspace/servers/lsp_host.h"

namespace workspace {

namespace fs = std::filesystem;
using servers::is_inside;

namespace {

// `path` with its prefix `from` replaced by `to`; none when it does not lie under `from`.
std::optional<fs::path> rebased(const fs::path& path, const fs::path& from, const fs::path& to) {
  if (!is_inside(path, from)) return std::nullopt;
  fs::path out = to;
  auto p = path.begin();
  // A `from` that ends in a separator iterates with an empty last part, which must not use up a
  // part of `path`. With `/a/b/` moved to `/x`, the path `/a/b/c` leaves `p` at `c` and gives
  // `/x/c`; `/a/b` itself gives `/x`.
  for (auto f = from.begin(); f != from.end() && !f->empty(); ++f) ++p;
  for (; p != path.end(); ++p)
    if (!p->empty()) out /= *p;
  return out;
}

}  // namespace

void retarget_open_paths(Orvane& ws, const fs::path& from, const fs::path& to,
                         gui::Context<Orvane>& cx) {
  // Every editor hears of the move: its file or its project root may lie under `from`.
  for (const Tab& tab : all_tabs(ws)) {
    tab.update(cx.app(), [&](editor::Editor& e, gui::Context<editor::Editor>& ecx) {
      editor::retarget(e, from, to, ecx);
    });
  }
  for (Project& p : ws.projects) {
    // The root moves first, so the saved-entry checks below run against the new root.
    if (auto root = rebased(p.root, from, to)) {
      p.root = *root;
      if (!p.custom_name) p.name = path_label(p.root);
    }
    for (const auto& shell : p.terminals) {
      shell.update(cx.app(), [&](terminal::Terminal& t, auto&) { t.retarget_cwd(from, to); });
    }
    // Saved entries follow a move inside their project.
    const auto old_rel =
        is_inside(from, p.root) ? std::optional(from.lexically_relative(p.root)) : std::nullopt;
    // A move out of the project leaves its saved entries as they are, and the groups are written
    // only when `retarget` returns true.
    if (old_rel && is_inside(to, p.root) &&
        saved_panel::retarget(p.groups, *old_rel, to.lexically_relative(p.root)))
      save_saved_groups(ws, p, cx);
    // Folders outside `from` go over unchanged.
    FolderSet expanded;
    for (const fs::path& folder : p.expanded)
      expanded.insert(rebased(folder, from, to).value_or(folder));
    p.expanded = std::move(expanded);
  }
  if (explorer::state(ws).clipboard)
    if (auto moved = rebased(explorer::state(ws).clipboard->path, from, to))
      explorer::state(ws).clipboard->path = *moved;
  if (explorer::state(ws).selection)
    if (auto moved = rebased(*explorer::state(ws).selection, from, to))
      explorer::state(ws).selection = *moved;
  // Moved roots outlive this run of the program.
  save_project_list(ws);
}

void close_editors_under(Orvane& ws, const fs::path& path, gui::Window& window,
                         gui::Context<Orvane>& cx) {
  for (const Tab& tab : all_tabs(ws)) {
    const auto& file = editor::path_of(tab.read(cx.app()));
    // A tab without a file is left open.
    if (file && is_inside(*file, path)) close_editor(ws, tab, window, cx);
  }
}

void forget_removed_path(Orvane& ws, const fs::path& path, gui::Window& window,
                         gui::Context<Orvane>& cx) {
  close_editors_under(ws, path, window, cx);
  for (Project& p : ws.projects)
    std::erase_if(p.expanded, [&](const fs::path& folder) { return is_inside(folder, path); });
  // Walks from the end, so a removal does not shift the indexes still to be visited.
  for (size_t i = ws.projects.size(); i-- > 0;)
    if (is_inside(ws.projects[i].root, path)) remove_project(ws, i, window, cx);
  if (explorer::state(ws).clipboard && is_inside(explorer::state(ws).clipboard->path, path))
    explorer::state(ws).clipboard.reset();
  // The selection climbs to the parent folder, wherever it was before.
  if (path.has_parent_path())
    explorer::state(ws).selection = path.parent_path();
  else
    explorer::state(ws).selection.reset();
  explorer::state(ws).focus.focus(window);
  refresh_projects(ws, cx);
}

}  // namespace workspace
