// The root view's side of the History tab of the bottom panel: reading the active
// project's history off the UI thread.
#include "workspace/history_panel/root.h"

#include "git/history.h"
#include "gui/app.h"
#include "workspace/facts.h"
#include "workspace/history_panel/state.h"
#include "workspace/project.h"

namespace workspace::history_panel {

void reload_history(Orvane& ws, gui::Context<Orvane>& cx) {
  start_history_load(ws, cx);
}

void start_history_load(Orvane& ws, gui::Context<Orvane>& cx) {
  const Project* p = active(ws);
  if (!p) return;
  state(ws).history_task =
      cx.spawn([root = p->root](gui::WeakEntity<Orvane> weak, gui::App& app) -> gui::Task<> {
        git::HistoryLoad load =
            co_await app.background([root] { return git::run_history_load(root); });
        weak.update(app, [&](Orvane& o, gui::Context<Orvane>& cx) {
          state(o).history.apply(std::move(load));
          cx.notify();
        });
      });
}

}  // namespace workspace::history_panel
