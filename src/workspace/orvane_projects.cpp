// The root view's projects: adding one, removing one (asked first), switching the
// active one, and projects.txt written after every change to the list.
#include <algorithm>

#include "editor/facts.h"
#include "editor/file_path.h"
#include "editor/language.h"
#include "platform/paths.h"
#include "terminal/terminal.h"
#include "workspace/dialogs.h"
#include "workspace/explorer/state.h"
#include "workspace/git_panel/panel_state.h"
#include "workspace/git_panel/root.h"
#include "workspace/orvane.h"
#include "workspace/orvane_refresh.h"
#include "workspace/project_list.h"
#include "workspace/project_search/root.h"
#include "workspace/saved_panel/state.h"
#include "workspace/servers/lsp_host.h"

namespace workspace {

namespace fs = std::filesystem;

void Orvane::confirm_remove_project(size_t index, gui::Window& window, gui::Context<Orvane>& cx) {
  if (index >= projects.size()) return;
  const Project& p = projects[index];
  const auto unsaved =
      static_cast<size_t>(std::count_if(p.tabs.begin(), p.tabs.end(), [&](const Tab& t) {
        return editor::is_modified(t.read(cx.app()));
      }));
  const bool running = std::any_of(p.terminals.begin(), p.terminals.end(),
                                   [&](const auto& t) { return !t.read(cx.app()).exited(); });
  ask_before_removing(remove_question(p.name, unsaved, running), p.root, window, cx);
}

std::vector<fs::path> Orvane::project_roots() const {
  std::vector<fs::path> roots;
  roots.reserve(projects.size());
  for (const Project& p : projects) roots.push_back(p.root);
  return roots;
}

void Orvane::save_project_list() const {
  note_state_write(project_list_write, ProjectList::save(projects, active_project, absent_projects),
                   "the project list", "projects.txt");
}

void Orvane::add_project(const fs::path& path, gui::Window& window, gui::Context<Orvane>& cx) {
  std::error_code ec;
  fs::path root = fs::canonical(path, ec);
  root = ec ? path : platform::simplified(root);
  auto it = std::find_if(projects.begin(), projects.end(),
                         [&](const Project& p) { return editor::same_file_path(p.root, root); });
  size_t index = static_cast<size_t>(it - projects.begin());
  if (it == projects.end()) {
    projects.emplace_back(root);
    index = projects.size() - 1;
    start_git_refresh(*this, root, cx);
  }
  inbox_open = false;
  if (active_project != index) {
    active_project = index;
    activate_project(window, cx);
  }
  save_project_list();
  cx.notify();
}

void Orvane::remove_project(size_t index, gui::Window& window, gui::Context<Orvane>& cx) {
  if (index >= projects.size()) return;
  Project removed = std::move(projects[index]);
  projects.erase(projects.begin() + static_cast<std::ptrdiff_t>(index));
  language_servers_->remove_project(removed.root);
  std::erase_if(editor_subscriptions, [&](const auto& entry) {
    return std::any_of(removed.tabs.begin(), removed.tabs.end(),
                       [&](const Tab& t) { return t.id() == entry.first; });
  });
  const std::optional<size_t> was = active_project;
  const size_t n = projects.size();
  if (n == 0 || !was) {
    active_project.reset();
  } else if (index == *was) {
    active_project = std::min(n - 1, index);
  } else if (index < *was) {
    active_project = *was - 1;
  }
  if (was == index) activate_project(window, cx);
  save_project_list();
  cx.notify();
  // The record goes last: its editors and terminals are released with it.
}

void Orvane::activate_project(gui::Window& window, gui::Context<Orvane>& cx) {
  sync_assistant_project(cx.app());
  explorer::state(*this).leave_project();
  saved_panel::state(*this).leave_project();
  dir_cache.clear();
  git_panel::state(*this).loading = active() != nullptr;
  if (active()) git_changes = GitChanges{};
  forget_project_changes();
  git_panel::reset_git_view(*this, cx);
  if (Project* p = active()) {
    start_git_refresh(*this, p->root, cx);
    // Editors restored while their project was in the background get their servers now.
    const std::vector<Tab> tabs = p->tabs;
    for (const Tab& tab : tabs)
      if (!editor::lsp_document_of(tab.read(cx.app()))) ensure_language_server(tab, window, cx);
  }
  // The query is searched again in the newly active project.
  project_search::schedule_project_search(*this, cx);
  // An open terminal panel shows the newly active project's own shell, started when it
  // has none yet, and takes the keys.
  if (terminal_open) {
    active_terminal(cx).read(cx.app()).focus_handle.focus(window);
    cx.notify();
  } else {
    focus_active_item(window, cx.app());
  }
}

}  // namespace workspace
