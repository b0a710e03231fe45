// The root view's projects: adding one, removing one (asked first), switching the
// active one, and projects.txt written after every change to the list.
#include <algorithm>

#include "editor/facts.h"
#include "editor/file_path.h"
#include "editor/language.h"
#include "platform/paths.h"
#include "terminal/terminal.h"
#include "workspace/assistant/root.h"
#include "workspace/bottom_panel/root.h"
#include "workspace/dialogs.h"
#include "workspace/explorer/state.h"
#include "workspace/git_panel/panel_state.h"
#include "workspace/git_panel/root.h"
#include "workspace/opening.h"
#include "workspace/orvane.h"
#include "workspace/orvane_projects.h"
#include "workspace/orvane_refresh.h"
#include "workspace/project_list.h"
#include "workspace/project_search/root.h"
#include "workspace/saved_panel/state.h"
#include "workspace/servers/lsp_host.h"
#include "workspace/servers/root.h"
#include "workspace/terminal_panel/root.h"

namespace workspace {

namespace fs = std::filesystem;

void confirm_remove_project(Orvane& ws, size_t index, gui::Window& window,
                            gui::Context<Orvane>& cx) {
  if (index >= ws.projects.size()) return;
  const Project& p = ws.projects[index];
  // The question depends on two facts taken now: how many tabs hold unsaved changes, and whether
  // at least one terminal has not exited.
  const auto unsaved =
      static_cast<size_t>(std::count_if(p.tabs.begin(), p.tabs.end(), [&](const Tab& t) {
        return editor::is_modified(t.read(cx.app()));
      }));
  const bool running = std::any_of(p.terminals.begin(), p.terminals.end(),
                                   [&](const auto& t) { return !t.read(cx.app()).exited(); });
  // The root goes along instead of the index, because the list may have changed by the time the
  // question is answered.
  ask_before_removing(remove_question(p.name, unsaved, running), p.root, window, cx);
}

void save_project_list(const Orvane& ws) {
  // During startup a save only leaves a mark, however often it is asked for;
  // write_project_list_later turns the marks into one write.
  if (ws.starting) {
    ws.project_list_due = true;
    return;
  }
  // Cleared before writing, so a deferred write still waiting for the window finds nothing due.
  ws.project_list_due = false;
  note_state_write(ws.project_list_write,
                   ProjectList::save(ws.projects, ws.active_project, ws.absent_projects),
                   "the project list", "projects.txt");
}

void write_project_list_later(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx) {
  // From here on save_project_list writes at once. Only a save asked for during startup still has
  // to wait for the window.
  ws.starting = false;
  if (!ws.project_list_due) return;
  window.when_shown([weak = cx.weak_self()](gui::App& app) {
    weak.update(app, [](Orvane& o, gui::Context<Orvane>&) {
      // Asked again when the window is shown, since a direct save in between may already have
      // written the list.
      if (o.project_list_due) save_project_list(o);
    });
  });
}

void add_project(Orvane& ws, const fs::path& path, gui::Window& window, gui::Context<Orvane>& cx) {
  std::error_code ec;
  // Resolving the path lets a second spelling of an open folder find the existing project instead
  // of adding a twin. If it cannot be resolved, the path is used as given.
  fs::path root = fs::canonical(path, ec);
  root = ec ? path : platform::simplified(root);
  auto it = std::find_if(ws.projects.begin(), ws.projects.end(),
                         [&](const Project& p) { return editor::same_file_path(p.root, root); });
  size_t index = static_cast<size_t>(it - ws.projects.begin());
  if (it == ws.projects.end()) {
    ws.projects.emplace_back(root);
    index = ws.projects.size() - 1;
    // activate_project asks for the same root again below. start_git_refresh allows one read per
    // root at a time and runs the second after the first.
    start_git_refresh(ws, root, cx);
  }
  ws.inbox_open = false;
  // Adding the project that is already active leaves the views alone, apart from closing the
  // inbox.
  if (ws.active_project != index) {
    ws.active_project = index;
    activate_project(ws, window, cx);
  }
  save_project_list(ws);
  cx.notify();
}

void remove_project(Orvane& ws, size_t index, gui::Window& window, gui::Context<Orvane>& cx) {
  if (index >= ws.projects.size()) return;
  // Moved out before the erase, because its root and tabs are still needed below to stop its
  // servers and drop its editors' subscriptions.
  Project removed = std::move(ws.projects[index]);
  ws.projects.erase(ws.projects.begin() + static_cast<std::ptrdiff_t>(index));
  ws.language_servers->remove_project(removed.root);
  std::erase_if(ws.editor_subscriptions, [&](const auto& entry) {
    return std::any_of(removed.tabs.begin(), removed.tabs.end(),
                       [&](const Tab& t) { return t.id() == entry.first; });
  });
  // Keeps the active index on the right project. With four projects and number 2 active, removing
  // 0 makes it 1, removing 3 changes nothing, and removing 2 leaves 2, now the next project.
  // Removing an active number 3 gives min(2, 3) = 2. An empty list has no active project.
  const std::optional<size_t> was = ws.active_project;
  const size_t n = ws.projects.size();
  if (n == 0 || !was) {
    ws.active_project.reset();
  } else if (index == *was) {
    ws.active_project = std::min(n - 1, index);
  } else if (index < *was) {
    ws.active_project = *was - 1;
  }
  // Compares with the index from before the removal: the number may be unchanged while another
  // project now stands there. With no active project before, this is false.
  if (was == index) activate_project(ws, window, cx);
  save_project_list(ws);
  cx.notify();
  // The record goes last: its editors and terminals are released with it.
}

// The caller sets active_project first. This then drops what the views hold of the previous
// project and loads the new one; it also runs with no active project, after the last one was
// removed.
void activate_project(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx) {
  assistant::sync_assistant_project(ws, cx.app());
  explorer::state(ws).leave_project();
  saved_panel::state(ws).leave_project();
  ws.dir_cache.clear();
  git_panel::state(ws).loading = active(ws) != nullptr;
  if (active(ws)) ws.git_changes = GitChanges{};
  git_panel::reset_git_view(ws, cx);
  if (Project* p = active(ws)) {
    start_git_refresh(ws, p->root, cx);
    // Editors restored while their project was in the background get their servers now.
    const std::vector<Tab> tabs = p->tabs;
    // Walks a copy of the tabs, so a change to the project's own list during these calls cannot
    // break the loop. Editors that already have a server document are skipped.
    for (const Tab& tab : tabs)
      if (!editor::lsp_document_of(tab.read(cx.app())))
        servers::ensure_language_server(ws, tab, window, cx);
  }
  // The query is searched again in the newly active project.
  project_search::schedule_project_search(ws, cx);
  // An open terminal panel shows the newly active project's own shell, started when it
  // has none yet, and takes the keys.
  if (ws.terminal_open) {
    terminal_panel::active_terminal(ws, cx).read(cx.app()).focus_handle.focus(window);
    cx.notify();
  } else {
    focus_active_item(ws, window, cx.app());
  }
}

}  // namespace workspace
