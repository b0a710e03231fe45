// The root view's side of the History tab of the bottom panel: reading the active
// project's history off the UI thread.
#include "git/history.h"
#include "workspace/history_panel/state.h"
#include "workspace/orvane.h"

namespace workspace {

void Orvane::reload_history(gui::Context<Orvane>& cx) {
  start_history_load(cx);
}

void Orvane::start_history_load(gui::Context<Orvane>& cx) {
  const Project* p = active();
  if (!p) return;
  commit_history->history_task =
      cx.spawn([root = p->root](gui::WeakEntity<Orvane> weak, gui::App& app) -> gui::Task<> {
        git::HistoryLoad load =
            co_await app.background([root] { return git::run_history_load(root); });
        weak.update(app, [&](Orvane& o, gui::Context<Orvane>& cx) {
          o.commit_history->history.apply(std::move(load));
          cx.notify();
        });
      });
}

}  // namespace workspace
