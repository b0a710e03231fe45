// The root view's project search: the query typed, the debounced walk of the active
// project in the background, its results and opening one.
#include <atomic>
#include <memory>
#include <utility>

#include "text/unicode.h"
#include "workspace/opening.h"
#include "workspace/orvane.h"
#include "workspace/project_search/replace.h"
#include "workspace/project_search/state.h"
#include "workspace/side_panel.h"
#include "workspace/side_view.h"

using workspace::project_search::SearchMatch;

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
  std::string query(text::trim(search->input.read(cx.app()).text().str()));
  if (query == search->query) return;
  search->query = std::move(query);
  search->submit_pending.reset();  // an Enter for the old text is not one for the new
  schedule_project_search(cx);
}

void Orvane::schedule_project_search(gui::Context<Orvane>& cx) {
  const Project* p = active();
  if (p && !search->query.empty()) {
    search->searching = true;
    // Storing the new task drops the previous one, which cancels it.
    search->task = project_search_task(p->root, search->query, cx.weak_self(), cx.app());
    search->task.start();
  } else {
    search->results.clear();
    search->coverage = {};
    search->list.reset(search->results, search->coverage);
    search->searching = false;
    search->submit_pending.reset();
    search->task = {};
  }
  cx.notify();
}

gui::Task<> Orvane::project_search_task(fs::path root, std::string query,
                                        gui::WeakEntity<Orvane> self, gui::App& app) {
  auto pause = app.timer(kSearchDebounce);
  co_await pause;
  StopOnDrop stop;
  auto job = app.background([root = std::move(root), query = std::move(query), flag = stop.flag] {
    return project_search::walk_files(root, query, project_search::kSearchMatchLimit, flag.get());
  });
  project_search::WalkResult results = co_await job;
  self.update(app, [&](Orvane& o, gui::Context<Orvane>& cx) {
    o.apply_search_results(std::move(results), cx);
  });
}

void Orvane::apply_search_results(project_search::WalkResult results, gui::Context<Orvane>& cx) {
  search->results = std::move(results.matches);
  search->coverage = results.coverage;
  search->list.reset(search->results, search->coverage);
  search->searching = false;
  cx.notify();
  const std::optional<gui::WindowId> pending = std::exchange(search->submit_pending, std::nullopt);
  gui::Window* window = pending ? cx.app().window(*pending) : nullptr;
  // The keyboard moves to the result only if the user still types into the query.
  if (window && search->input.read(cx.app()).focus_handle().is_focused(*window))
    open_search_result(0, *window, cx);
}

void Orvane::submit_search(gui::WindowId window, gui::Context<Orvane>& cx) {
  on_search_query_changed(cx);  // a text not seen yet starts its search first
  if (search->searching) {
    // The list shown belongs to an older query: the Enter waits for the current one's.
    search->submit_pending = window;
    return;
  }
  if (gui::Window* w = cx.app().window(window)) open_search_result(0, *w, cx);
}

void Orvane::open_search_result(size_t index, gui::Window& window, gui::Context<Orvane>& cx) {
  if (index >= search->results.size()) return;
  const SearchMatch match = search->results[index];
  open_path_event(*this, match.path, match.line, match.column, search->query.size(), window, cx);
}

void Orvane::focus_search(gui::Window& window, gui::Context<Orvane>& cx) {
  if (!workspace_open) {
    workspace_open = true;
    panel_transitions.workspace = cx.now();
    cx.notify();
  }
  set_side_view(*this, SideView::Search, cx);
  search->input.read(cx.app()).focus_handle().focus(window);
}

void Orvane::watch_search_inputs(gui::Window& window, gui::Context<Orvane>& cx) {
  using ui::text_input::SubmitEvent;
  subscriptions.push_back(cx.observe(
      search->input,
      [](Orvane& self, auto, gui::Context<Orvane>& cx) { self.on_search_query_changed(cx); }));
  subscriptions.push_back(cx.subscribe<SubmitEvent>(
      search->input, [id = window.id()](Orvane& self, auto, const SubmitEvent&,
                                        gui::Context<Orvane>& cx) { self.submit_search(id, cx); }));
  subscriptions.push_back(cx.subscribe<SubmitEvent>(
      search->replace_input,
      [id = window.id()](Orvane& self, auto, const SubmitEvent&, gui::Context<Orvane>& cx) {
        if (gui::Window* w = cx.app().window(id)) project_search::replace_all(self, *w, cx);
      }));
}

void Orvane::toggle_replace_row(gui::Window& window, gui::Context<Orvane>& cx) {
  search->replace_open = !search->replace_open;
  search->replace_toggled_at = cx.now();
  (search->replace_open ? search->replace_input : search->input)
      .read(cx.app())
      .focus_handle()
      .focus(window);
  cx.notify();
}

}  // namespace workspace
