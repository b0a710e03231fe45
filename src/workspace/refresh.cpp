// What recomputes the state the workspace derives from the disk and from git: the
// debounced project search and its results, the git refreshes after saves and outside
// changes, and the reloading of editors after git changed their files.
#include <atomic>
#include <memory>

#include "text/unicode.h"
#include "workspace/orvane.h"

namespace workspace {

namespace fs = std::filesystem;

namespace {

// Tells a walk that nobody waits for its list any more once the task holding it goes.
struct StopOnDrop {
  std::shared_ptr<std::atomic<bool>> flag = std::make_shared<std::atomic<bool>>(false);
  ~StopOnDrop() { flag->store(true); }
};

}  // namespace

void Orvane::on_search_query_changed(gui::Context<Orvane>& cx) {
  std::string query(text::trim(search_input.read(cx.app()).text().str()));
  if (query == search_query) return;
  search_query = std::move(query);
  schedule_project_search(cx);
}

void Orvane::schedule_project_search(gui::Context<Orvane>& cx) {
  const Project* p = active();
  if (p && !search_query.empty()) {
    searching = true;
    // Storing the new task drops the previous one, which cancels it.
    search_task = project_search_task(p->root, search_query, cx.weak_self(), cx.app());
    search_task.start();
  } else {
    search_results.clear();
    search_list.reset(search_results);
    searching = false;
    search_task = {};
  }
  cx.notify();
}

gui::Task<> Orvane::project_search_task(fs::path root, std::string query,
                                        gui::WeakEntity<Orvane> self, gui::App& app) {
  auto pause = app.timer(kSearchDebounce);
  co_await pause;
  StopOnDrop stop;
  auto job = app.background([root = std::move(root), query = std::move(query), flag = stop.flag] {
    return project::walk_files(root, query, project::kSearchMatchLimit, flag.get());
  });
  std::vector<SearchMatch> results = co_await job;
  self.update(app, [&](Orvane& o, gui::Context<Orvane>& cx) {
    o.apply_search_results(std::move(results), cx);
  });
}

void Orvane::apply_search_results(std::vector<SearchMatch> results, gui::Context<Orvane>& cx) {
  search_results = std::move(results);
  search_list.reset(search_results);
  searching = false;
  cx.notify();
}

void Orvane::open_search_result(size_t index, gui::Window& window, gui::Context<Orvane>& cx) {
  if (index >= search_results.size()) return;
  const SearchMatch match = search_results[index];
  open_path_event(match.path, match.line, match.column, search_query.size(), window, cx);
}

void Orvane::focus_search(gui::Window& window, gui::Context<Orvane>& cx) {
  if (!workspace_open) {
    workspace_open = true;
    panel_transitions.workspace = cx.now();
    cx.notify();
  }
  set_side_view(kSearchView, cx);
  search_input.read(cx.app()).focus_handle().focus(window);
}

void Orvane::refresh_git_for_editor(const Tab& editor, gui::Context<Orvane>& cx) {
  if (const auto& path = editor.read(cx.app()).path) dir_cache.erase(path->parent_path());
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
      e.reload_from_disk(ecx);
    });
  refresh_projects(cx);
}

}  // namespace workspace
