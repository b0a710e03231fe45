// The root view's side of the Problems tab: the problems of the active project, kept by
// file between frames, and the redraw that follows new diagnostics.
#include "workspace/facts.h"
#include "workspace/problems/list.h"
#include "workspace/problems/state.h"
#include "workspace/project.h"
#include "workspace/redraw.h"
#include "workspace/servers/root.h"

namespace workspace::problems {

// Redrawing after new diagnostics.
void on_diagnostics_changed(Orvane& ws, gui::EntityId server_id, const lsp::LanguageServer& server,
                            const lsp::ServerEvent& event, gui::Context<Orvane>& cx) {
  auto& s = state(ws);
  if (event.kind != lsp::ServerEvent::Kind::DiagnosticsChanged) {
    s.problem_index.note_server(server_id, server);
    return;
  }
  // The list kept for the file is the one the panel and the status bar show already.
  if (event.repeated) return;
  s.problem_lines.erase(event.path);
  s.problem_index.mark_file(event.path);
  if (s.problems_redraw.is_pending()) return;
  s.problems_redraw = cx.spawn([](gui::WeakEntity<Orvane> weak, gui::App& app) -> gui::Task<> {
    co_await app.timer(gui::milliseconds(100));
    weak.update(app, [](Orvane& o, gui::Context<Orvane>& cx) {
      // The task is inside its own frame: let it end before its slot is emptied.
      auto done = std::move(state(o).problems_redraw);
      std::move(done).detach();
      // Only the bottom panel and the status bar show problems: the window around them
      // keeps its cached frame.
      redraw_problem_views(o, cx);
    });
  });
}

servers::ServerRegistry::Observe diagnostics_observer(gui::WeakEntity<Orvane> ws) {
  return [ws](const gui::Entity<lsp::LanguageServer>& server, gui::App& app) {
    return app.subscribe<lsp::ServerEvent>(
        server, [ws](gui::Entity<lsp::LanguageServer> s, const lsp::ServerEvent& e, gui::App& app) {
          const lsp::LanguageServer& read = s.read(app);
          ws.update(app, [&](Orvane& o, gui::Context<Orvane>& cx) {
            on_diagnostics_changed(o, s.id(), read, e, cx);
          });
        });
  };
}

std::vector<ProblemGroup> collect_problems(const Orvane& ws, const gui::App& app) {
  const Project* p = active(ws);
  if (!p) return {};
  return collect_problems(servers::registry(ws), p->root, app);
}

const std::vector<ProblemGroup>& problem_groups(const Orvane& ws, const gui::App& app) {
  static const std::vector<ProblemGroup> none;
  const Project* p = active(ws);
  if (!p) return none;
  return problems::state(ws).problem_index.groups(servers::registry(ws), p->root, app);
}

}  // namespace workspace::problems
