// The root view's refreshes of what it derives from the disk and from git: each
// project's git summary and change markers, read in the background one at a time per
// root, and the listings, editors and searches read again after outside changes.
#include "workspace/orvane_refresh.h"

#include <algorithm>

#include "editor/facts.h"
#include "editor/file_path.h"
#include "editor/operations.h"
#include "workspace/bottom_panel/panel_state.h"
#include "workspace/bottom_panel/root.h"
#include "workspace/folders.h"
#include "workspace/git_panel/root.h"
#include "workspace/history_panel/root.h"
#include "workspace/history_panel/state.h"
#include "workspace/orvane.h"
#include "workspace/project_search/root.h"
#include "workspace/servers/lsp_host.h"
#include "workspace/side_view.h"

namespace workspace {

namespace fs = std::filesystem;

namespace {

// A status ran without commands of the repository's own configuration: asks once per
// run whether they may run, and reads the repository again with a yes.
void ask_git_trust(Orvane& ws, const fs::path& root, const git::RepositoryConfig& untrusted,
                   gui::Context<Orvane>& cx) {
  ws.git_trust.ask_once(cx.app(), untrusted, [weak = cx.weak_self(), root](gui::App& app) {
    // Trusted, the status reads the files through the repository's filters.
    weak.update(app, [&](Orvane& self, gui::Context<Orvane>& cx) {
      start_git_refresh(self, root, cx);
      if (const Project* p = active(self); p && editor::same_file_path(p->root, root))
        refresh_active_git(self, cx);
    });
  });
}

}  // namespace

void refresh_git_for_editor(Orvane& ws, const Tab& editor, gui::Context<Orvane>& cx) {
  if (const auto& path = editor::path_of(editor.read(cx.app())))
    ws.dir_cache.erase(path->parent_path());
  for (const Project& p : ws.projects) {
    if (!p.index_of(editor)) continue;
    start_git_refresh(ws, p.root, cx);
    break;
  }
  git_panel::refresh_history(ws, cx);
  cx.notify();
}

void refresh_projects(Orvane& ws, gui::Context<Orvane>& cx) {
  ws.dir_cache.clear();
  for (const fs::path& root : project_roots(ws)) start_git_refresh(ws, root, cx);
  git_panel::refresh_history(ws, cx);
  project_search::schedule_project_search(ws, cx);
  cx.notify();
}

void reload_editors_from_disk(Orvane& ws, gui::Context<Orvane>& cx) {
  for (const Tab& tab : all_tabs(ws))
    tab.update(cx.app(), [](editor::Editor& e, gui::Context<editor::Editor>& ecx) {
      editor::reload_from_disk(e, ecx);
    });
  // What changed on disk reaches the servers too, the files no editor holds among them.
  ws.language_servers->look_for_disk_changes(cx.app());
  refresh_projects(ws, cx);
}

void start_git_refresh(Orvane& ws, const fs::path& root, gui::Context<Orvane>& cx) {
  GitGenerations& generations = ws.git_generations[root];
  // One at a time per root: a refresh asked for meanwhile runs once, after it.
  if (generations.running) {
    generations.again = true;
    return;
  }
  generations.running = true;
  const uint64_t generation = ++generations.started;
  cx.spawn([root, generation](gui::WeakEntity<Orvane> weak, gui::App& app) -> gui::Task<> {
      auto job = app.background([root, generation]() mutable {
        return project::read_git_state(std::move(root), generation);
      });
      GitRefresh result = co_await job;
      weak.update(app, [&](Orvane& self, gui::Context<Orvane>& cx) {
        apply_git_refresh(self, std::move(result), cx);
      });
    }).detach();
}

void apply_git_refresh(Orvane& ws, GitRefresh result, gui::Context<Orvane>& cx) {
  GitGenerations& generations = ws.git_generations[result.root];
  if (result.generation == generations.started) generations.running = false;
  auto it = std::find_if(ws.projects.begin(), ws.projects.end(), [&](const Project& p) {
    return editor::same_file_path(p.root, result.root);
  });
  if (it == ws.projects.end()) return;
  if (!generations.running && generations.again) {
    generations.again = false;
    start_git_refresh(ws, result.root, cx);
  }
  if (result.generation <= generations.applied) return;
  generations.applied = result.generation;
  if (result.untrusted) ask_git_trust(ws, result.root, *result.untrusted, cx);
  const std::shared_ptr<const GitFileStatus>& old_status = ws.git_file_status[result.root];
  const bool same = it->branch == result.branch && it->change_totals == result.totals &&
                    it->git_read == result.read && old_status && result.status &&
                    *old_status == *result.status;
  if (same) return;  // nothing to redraw
  it->branch = std::move(result.branch);
  it->change_totals = result.totals;
  it->git_read = result.read;
  ws.git_file_status[result.root] = std::move(result.status);
  cx.notify();
}

void refresh_active_git(Orvane& ws, gui::Context<Orvane>& cx) {
  const Project* p = active(ws);
  if (!p) return;
  start_git_refresh(ws, p->root, cx);
  git_panel::refresh_history(ws, cx);
}

std::optional<RepositoryProbe> repository_probe(const Orvane& ws) {
  const Project* p = active(ws);
  if (!p) return std::nullopt;
  RepositoryProbe probe;
  probe.root = p->root;
  const auto& bottom = bottom_panel::state(ws);
  probe.changes = (ws.workspace_open && ws.side_view == SideView::Changes) ||
                  (bottom.problems_open && bottom.problems_tab == bottom_panel::BottomTab::Changes);
  probe.known_changes = ws.changes_signature;
  // Only a list on screen is followed; the first load of one reads HEAD anyway.
  probe.head = bottom.problems_open && bottom.problems_tab == bottom_panel::BottomTab::History &&
               history_panel::state(ws).history.history;
  probe.known_head = history_panel::state(ws).history.head;
  if (!probe.changes && !probe.head) return std::nullopt;
  return probe;
}

void take_repository_probe(Orvane& ws, RepositoryProbe probe, gui::Context<Orvane>& cx) {
  const Project* p = active(ws);
  if (!p || !editor::same_file_path(p->root, probe.root)) return;
  if (probe.found_changes && probe.found_changes != ws.changes_signature) {
    ws.changes_signature = probe.found_changes;
    // The git data load that this starts reads the history again when its summary moved.
    refresh_active_git(ws, cx);
  }
  if (probe.found_head && probe.found_head != history_panel::state(ws).history.head)
    history_panel::start_history_load(ws, cx);
}

void take_relisted(Orvane& ws, std::vector<ChangedListing> listings, gui::Context<Orvane>& cx) {
  bool changed = false;
  for (ChangedListing& relisted : listings) {
    // A folder that left the cache meanwhile is not brought back; one listed anew
    // meanwhile is as fresh as this.
    auto cached = ws.dir_cache.find(relisted.folder);
    if (cached == ws.dir_cache.end() || cached->second != relisted.was) continue;
    cached->second = std::move(relisted.entries);
    changed = true;
  }
  if (!changed) return;
  // Files came or went: their change markers and the totals may have moved too.
  if (const Project* p = active(ws)) start_git_refresh(ws, p->root, cx);
  cx.notify();
}

}  // namespace workspace
