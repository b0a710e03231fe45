// The root view's refreshes of what it derives from the disk and from git: each
// project's git summary and change markers, read in the background one at a time per
// root, and the listings, editors and searches read again after outside changes.
#include <algorithm>

#include "editor/facts.h"
#include "editor/file_path.h"
#include "editor/operations.h"
#include "workspace/bottom_panel/panel_state.h"
#include "workspace/folders.h"
#include "workspace/history_panel/root.h"
#include "workspace/history_panel/state.h"
#include "workspace/orvane.h"
#include "workspace/servers/lsp_host.h"
#include "workspace/side_view.h"

namespace workspace {

namespace fs = std::filesystem;

void Orvane::refresh_git_for_editor(const Tab& editor, gui::Context<Orvane>& cx) {
  if (const auto& path = editor::path_of(editor.read(cx.app())))
    dir_cache.erase(path->parent_path());
  for (const Project& p : projects) {
    if (!p.index_of(editor)) continue;
    start_git_refresh(p.root, cx);
    break;
  }
  refresh_history(cx);
  cx.notify();
}

void Orvane::refresh_projects(gui::Context<Orvane>& cx) {
  dir_cache.clear();
  for (const fs::path& root : project_roots()) start_git_refresh(root, cx);
  refresh_history(cx);
  schedule_project_search(cx);
  cx.notify();
}

void Orvane::reload_editors_from_disk(gui::Context<Orvane>& cx) {
  for (const Tab& tab : all_tabs())
    tab.update(cx.app(), [](editor::Editor& e, gui::Context<editor::Editor>& ecx) {
      editor::reload_from_disk(e, ecx);
    });
  // What changed on disk reaches the servers too, the files no editor holds among them.
  language_servers->look_for_disk_changes(cx.app());
  refresh_projects(cx);
}

void Orvane::start_git_refresh(const fs::path& root, gui::Context<Orvane>& cx) {
  GitGenerations& generations = git_generations[root];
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
        self.apply_git_refresh(std::move(result), cx);
      });
    }).detach();
}

void Orvane::apply_git_refresh(GitRefresh result, gui::Context<Orvane>& cx) {
  GitGenerations& generations = git_generations[result.root];
  if (result.generation == generations.started) generations.running = false;
  auto it = std::find_if(projects.begin(), projects.end(), [&](const Project& p) {
    return editor::same_file_path(p.root, result.root);
  });
  if (it == projects.end()) return;
  if (!generations.running && generations.again) {
    generations.again = false;
    start_git_refresh(result.root, cx);
  }
  if (result.generation <= generations.applied) return;
  generations.applied = result.generation;
  if (result.untrusted) ask_git_trust(result.root, *result.untrusted, cx);
  const std::shared_ptr<const GitFileStatus>& old_status = git_file_status[result.root];
  const bool same = it->branch == result.branch && it->change_totals == result.totals &&
                    it->git_read == result.read && old_status && result.status &&
                    *old_status == *result.status;
  if (same) return;  // nothing to redraw
  it->branch = std::move(result.branch);
  it->change_totals = result.totals;
  it->git_read = result.read;
  git_file_status[result.root] = std::move(result.status);
  cx.notify();
}

void Orvane::ask_git_trust(const fs::path& root, const git::RepositoryConfig& untrusted,
                           gui::Context<Orvane>& cx) {
  git_trust.ask_once(cx.app(), untrusted, [weak = cx.weak_self(), root](gui::App& app) {
    // Trusted, the status reads the files through the repository's filters.
    weak.update(app, [&](Orvane& self, gui::Context<Orvane>& cx) {
      self.start_git_refresh(root, cx);
      if (const Project* p = self.active(); p && editor::same_file_path(p->root, root))
        self.refresh_active_git(cx);
    });
  });
}

void Orvane::refresh_active_git(gui::Context<Orvane>& cx) {
  const Project* p = active();
  if (!p) return;
  start_git_refresh(p->root, cx);
  refresh_history(cx);
}

std::optional<RepositoryProbe> Orvane::repository_probe() const {
  const Project* p = active();
  if (!p) return std::nullopt;
  RepositoryProbe probe;
  probe.root = p->root;
  const auto& bottom = bottom_panel::state(*this);
  const auto& history = history_panel::state(*this).history;
  probe.changes =
      (workspace_open && side_view == SideView::Changes) ||
      (bottom.problems_shown && bottom.problems_tab == bottom_panel::ProblemsTab::Changes);
  probe.known_changes = changes_signature;
  // Only a list on screen is followed; the first load of one reads HEAD anyway.
  probe.head = bottom.problems_shown && bottom.problems_tab == bottom_panel::ProblemsTab::History &&
               history.history;
  probe.known_head = history.head;
  if (!probe.changes && !probe.head) return std::nullopt;
  return probe;
}

void Orvane::take_repository_probe(RepositoryProbe probe, gui::Context<Orvane>& cx) {
  const Project* p = active();
  if (!p || !editor::same_file_path(p->root, probe.root)) return;
  if (probe.found_changes && probe.found_changes != changes_signature) {
    changes_signature = probe.found_changes;
    // The git data load that this starts reads the history again when its summary moved.
    refresh_active_git(cx);
  }
  if (probe.found_head && probe.found_head != history_panel::state(*this).history.head)
    history_panel::start_history_load(*this, cx);
}

void Orvane::take_relisted(std::vector<ChangedListing> listings, gui::Context<Orvane>& cx) {
  bool changed = false;
  for (ChangedListing& relisted : listings) {
    // A folder that left the cache meanwhile is not brought back; one listed anew
    // meanwhile is as fresh as this.
    auto cached = dir_cache.find(relisted.folder);
    if (cached == dir_cache.end() || cached->second != relisted.was) continue;
    cached->second = std::move(relisted.entries);
    changed = true;
  }
  if (!changed) return;
  // Files came or went: their change markers and the totals may have moved too.
  if (const Project* p = active()) start_git_refresh(p->root, cx);
  cx.notify();
}

}  // namespace workspace
