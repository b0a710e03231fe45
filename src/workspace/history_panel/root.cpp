// The root view's side of the History tab of the bottom panel: showing it, and reading
// the active project's history off the UI thread.
#include "git/history.h"
#include "workspace/orvane.h"
#include "workspace/problems/panel_state.h"

namespace workspace {

using problems::ProblemsTab;

void Orvane::show_history(gui::Window& window, gui::Context<Orvane>& cx) {
  select_bottom_tab(ProblemsTab::History, window, cx);
  start_history_load(cx);
}

void Orvane::reload_history(gui::Context<Orvane>& cx) {
  start_history_load(cx);
}

void Orvane::start_history_load(gui::Context<Orvane>& cx) {
  const Project* p = active();
  if (!p) return;
  problems_panel->history_task =
      cx.spawn([root = p->root](gui::WeakEntity<Orvane> weak, gui::App& app) -> gui::Task<> {
        git::HistoryLoad load =
            co_await app.background([root] { return git::run_history_load(root); });
        weak.update(app, [&](Orvane& o, gui::Context<Orvane>& cx) {
          o.problems_panel->history.apply(std::move(load));
          cx.notify();
        });
      });
}

}  // namespace workspace
