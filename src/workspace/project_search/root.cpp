// The project search's operations over the root view: the query typed, the debounced
// walk of the active project in the background, its results and opening one.
#include <atomic>
#include <memory>
#include <utility>

#include "text/unicode.h"
#include "workspace/opening.h"
#include "workspace/orvane.h"
#include "workspace/project_search/replace.h"
#include "workspace/project_search/root.h"
#include "workspace/project_search/state.h"
#include "workspace/side_panel.h"
#include "workspace/side_view.h"

namespace workspace::project_search {

namespace fs = std::filesystem;

namespace {

// Tells a walk that nobody waits for its list any more once the task holding it goes.
struct StopOnDrop {
  std::shared_ptr<std::atomic<bool>> flag = std::make_shared<std::atomic<bool>>(false);
  ~StopOnDrop() { flag->store(true); }
};

gui::Task<> project_search_task(fs::path root, std::string query, gui::WeakEntity<Orvane> self,
                                gui::App& app) {
  auto pause = app.timer(kSearchDebounce);
  co_await pause;
  StopOnDrop stop;
  auto job = app.background([root = std::move(root), query = std::move(query), flag = stop.flag] {
    return walk_files(root, query, kSearchMatchLimit, flag.get());
  });
  WalkResult results = co_await job;
  self.update(app, [&](Orvane& o, gui::Context<Orvane>& cx) {
    apply_search_results(o, std::move(results), cx);
  });
}

// Opens result `index` with its match selected.
void open_search_result(Orvane& ws, size_t index, gui::Window& window, gui::Context<Orvane>& cx) {
  const SearchState& s = state(ws);
  if (index >= s.results.size()) return;
  const SearchMatch match = s.results[index];
  open_path_event(ws, match.path, match.line, match.column, s.query.size(), window, cx);
}

// The search input changed: a new trimmed query starts a debounced search.
void on_search_query_changed(Orvane& ws, gui::Context<Orvane>& cx) {
  SearchState& s = state(ws);
  std::string query(text::trim(s.input.read(cx.app()).text().str()));
  if (query == s.query) return;
  s.query = std::move(query);
  s.submit_pending.reset();  // an Enter for the old text is not one for the new
  schedule_project_search(ws, cx);
}

// Enter in the search input: opens the first result of the current query, at once when
// its results are in, else when they come (while the input keeps the keyboard).
void submit_search(Orvane& ws, gui::WindowId window, gui::Context<Orvane>& cx) {
  on_search_query_changed(ws, cx);  // a text not seen yet starts its search first
  SearchState& s = state(ws);
  if (s.searching) {
    // The list shown belongs to an older query: the Enter waits for the current one's.
    s.submit_pending = window;
    return;
  }
  if (gui::Window* w = cx.app().window(window)) open_search_result(ws, 0, *w, cx);
}

}  // namespace

void schedule_project_search(Orvane& ws, gui::Context<Orvane>& cx) {
  SearchState& s = state(ws);
  const Project* p = active(ws);
  if (p && !s.query.empty()) {
    s.searching = true;
    // Storing the new task drops the previous one, which cancels it.
    s.task = project_search_task(p->root, s.query, cx.weak_self(), cx.app());
    s.task.start();
  } else {
    s.results.clear();
    s.coverage = {};
    s.list.reset(s.results, s.coverage);
    s.searching = false;
    s.submit_pending.reset();
    s.task = {};
  }
  cx.notify();
}

void apply_search_results(Orvane& ws, WalkResult results, gui::Context<Orvane>& cx) {
  SearchState& s = state(ws);
  s.results = std::move(results.matches);
  s.coverage = results.coverage;
  s.list.reset(s.results, s.coverage);
  s.searching = false;
  cx.notify();
  const std::optional<gui::WindowId> pending = std::exchange(s.submit_pending, std::nullopt);
  gui::Window* window = pending ? cx.app().window(*pending) : nullptr;
  // The keyboard moves to the result only if the user still types into the query.
  if (window && s.input.read(cx.app()).focus_handle().is_focused(*window))
    open_search_result(ws, 0, *window, cx);
}

void focus_search(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx) {
  if (!ws.workspace_open) {
    ws.workspace_open = true;
    ws.panel_transitions.workspace = cx.now();
    cx.notify();
  }
  set_side_view(ws, SideView::Search, cx);
  state(ws).input.read(cx.app()).focus_handle().focus(window);
}

void watch_search_inputs(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx) {
  using ui::text_input::SubmitEvent;
  const SearchState& s = state(ws);
  ws.subscriptions.push_back(cx.observe(s.input, [](Orvane& self, auto, gui::Context<Orvane>& cx) {
    on_search_query_changed(self, cx);
  }));
  ws.subscriptions.push_back(cx.subscribe<SubmitEvent>(
      s.input, [id = window.id()](Orvane& self, auto, const SubmitEvent&,
                                  gui::Context<Orvane>& cx) { submit_search(self, id, cx); }));
  ws.subscriptions.push_back(cx.subscribe<SubmitEvent>(
      s.replace_input,
      [id = window.id()](Orvane& self, auto, const SubmitEvent&, gui::Context<Orvane>& cx) {
        if (gui::Window* w = cx.app().window(id)) replace_all(self, *w, cx);
      }));
}

void toggle_replace_row(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx) {
  SearchState& s = state(ws);
  s.replace_open = !s.replace_open;
  s.replace_toggled_at = cx.now();
  (s.replace_open ? s.replace_input : s.input).read(cx.app()).focus_handle().focus(window);
  cx.notify();
}

}  // namespace workspace::project_search
