// The root view's side of the problems panel: opening and closing it against the
// terminal, switching its tabs, and the loads the tabs need: the uncommitted changes
// and the commit history of the active project, each off the UI thread with at most
// one load of a kind running.
#include <chrono>
#include <cmath>

#include "platform/process_memory.h"
#include "workspace/launcher/state.h"
#include "workspace/orvane.h"
#include "workspace/problems/changes_view.h"
#include "workspace/problems/index.h"
#include "workspace/problems/list.h"
#include "workspace/problems/panel_state.h"

namespace workspace {

namespace fs = std::filesystem;
using problems::ProblemsTab;

namespace problems {

namespace {

constexpr double kOpenSeconds = 0.23;
constexpr double kSlideSeconds = 0.2;

double seconds_since(gui::Instant start, gui::Instant now) {
  return std::chrono::duration<double>(now - start).count();
}

float cubic_out(double t) {
  t = std::clamp(t, 0.0, 1.0);
  return float(1 - std::pow(1 - t, 3));
}

}  // namespace

const char* tab_label(ProblemsTab tab) {
  switch (tab) {
    case ProblemsTab::Problems:
      return "Problems";
    case ProblemsTab::Changes:
      return "Changes";
    case ProblemsTab::AiReview:
      return "AI Review";
    case ProblemsTab::History:
      return "History";
  }
  return "";
}

float open_amount(const std::optional<OpenAnimation>& a, bool shown, gui::Instant now) {
  if (!a) return shown ? 1.f : 0.f;
  return a->from + (a->to - a->from) * cubic_out(seconds_since(a->start, now) / kOpenSeconds);
}

float slide_position(const std::optional<TabSlide>& slide, uint32_t target, gui::Instant now) {
  if (!slide) return float(target);
  const float e = cubic_out(seconds_since(slide->start, now) / kSlideSeconds);
  return float(slide->from) + e * (float(target) - float(slide->from));
}

void ProblemsPanelState::cancel_review_stream() {
  if (review_cancel) review_cancel->store(true);
  review_cancel.reset();
}

// Redrawing after new diagnostics.
void on_diagnostics_changed(Orvane& ws, gui::EntityId server_id, const lsp::LanguageServer& server,
                            const lsp::ServerEvent& event, gui::Context<Orvane>& cx) {
  auto& s = ws.problems_panel;
  if (event.kind != lsp::ServerEvent::Kind::DiagnosticsChanged) {
    s->problem_index.note_server(server_id, server);
    return;
  }
  // The list kept for the file is the one the panel and the status bar show already.
  if (event.repeated) return;
  s->problem_lines.erase(event.path);
  s->problem_index.mark_file(event.path);
  if (s->problems_redraw.is_pending()) return;
  s->problems_redraw = cx.spawn([](gui::WeakEntity<Orvane> weak, gui::App& app) -> gui::Task<> {
    co_await app.timer(gui::milliseconds(100));
    weak.update(app, [](Orvane& o, gui::Context<Orvane>& cx) {
      // The task is inside its own frame: let it end before its slot is emptied.
      auto done = std::move(o.problems_panel->problems_redraw);
      std::move(done).detach();
      // Only the bottom panel and the status bar show problems: the window around them
      // keeps its cached frame.
      o.redraw_problem_views(cx);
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
  const Project* p = ws.active();
  if (!p) return {};
  return collect_problems(ws.language_servers(), p->root, app);
}

const std::vector<ProblemGroup>& problem_groups(const Orvane& ws, const gui::App& app) {
  static const std::vector<ProblemGroup> none;
  const Project* p = ws.active();
  if (!p) return none;
  return ws.problems_panel->problem_index.groups(ws.language_servers(), p->root, app);
}

}  // namespace problems

float Orvane::problems_open_amount(gui::Instant now) const {
  return problems::open_amount(problems_panel->problems_anim, problems_panel->problems_shown, now);
}

uint32_t Orvane::bottom_position(gui::Instant now) const {
  const auto& s = problems_panel;
  const bool closing = !terminal_open && problems_open_amount(now) > 0;
  if (s->problems_shown || closing) return problems::bottom_position(s->problems_tab);
  return 0;
}

void Orvane::toggle_bottom_panel(gui::Window& window, gui::Context<Orvane>& cx) {
  auto& s = problems_panel;
  const gui::Instant now = cx.now();
  float from = problems_open_amount(now);
  s->problems_shown = !s->problems_shown;
  if (s->problems_shown) {
    const float terminal = terminal_open_amount(now);
    if (terminal > 0) {
      s->tab_slide = problems::TabSlide{0, now};
      terminal_open = false;
      panel_transitions.terminal.reset();
      focus_active_item(window, cx.app());
    }
    launcher->opened.reset();
    launcher->closed.reset();
    refresh_changes(cx);
    // The problems side takes over at the height the terminal had.
    from = std::max(from, terminal);
    if (s->problems_tab == ProblemsTab::History) start_history_load(cx);
  }
  s->problems_anim = problems::OpenAnimation{now, from, s->problems_shown ? 1.f : 0.f};
  cx.notify();
}

void Orvane::select_bottom_tab(ProblemsTab tab, gui::Window& window, gui::Context<Orvane>& cx) {
  auto& s = problems_panel;
  if (!s->problems_shown) {
    s->problems_tab = tab;
    return toggle_bottom_panel(window, cx);
  }
  if (s->problems_tab == tab) return;
  s->tab_slide = problems::TabSlide{problems::bottom_position(s->problems_tab), cx.now()};
  s->problems_tab = tab;
  if (tab == ProblemsTab::Changes || tab == ProblemsTab::AiReview) refresh_changes(cx);
  if (tab == ProblemsTab::History) start_history_load(cx);
  cx.notify();
}

void Orvane::refresh_changes(gui::Context<Orvane>& cx) {
  auto& s = problems_panel;
  if (!s->problems_shown) return;
  const Project* p = active();
  if (!p) {
    s->changes = problems::ChangesState{problems::ChangesState::Kind::NotRepository, {}};
    s->changes_task = {};
    return;
  }
  s->changes_task =
      cx.spawn([root = p->root](gui::WeakEntity<Orvane> weak, gui::App& app) -> gui::Task<> {
        // The fingerprint reads every row, so it is taken beside the diff, off the UI thread.
        auto read = co_await app.background([root] {
          auto files = git::review_diff(root);
          const uint64_t fingerprint = files ? problems::changes_fingerprint(*files) : 0;
          return std::pair(std::move(files), fingerprint);
        });
        auto& files = read.first;
        const uint64_t fingerprint = read.second;
        weak.update(app, [&](Orvane& o, gui::Context<Orvane>& cx) {
          auto& s = o.problems_panel;
          if (!files) {
            if (s->changes.kind == problems::ChangesState::Kind::NotRepository) return;
            s->changes = problems::ChangesState{problems::ChangesState::Kind::NotRepository, {}};
          } else {
            // The same changes again (a refresh while nothing changed) draw nothing.
            if (s->changes.kind == problems::ChangesState::Kind::Loaded &&
                fingerprint == s->changes_fingerprint)
              return;
            s->changes_fingerprint = fingerprint;
            s->changes =
                problems::ChangesState{problems::ChangesState::Kind::Loaded, std::move(*files)};
            problems::reread_deferred_rows(o, cx);
          }
          cx.notify();
        });
        // The read of a long list and the list it replaced leave much free heap behind; a
        // list not taken goes first.
        read = {};
        co_await app.background([] { platform::return_free_memory(); });
      });
}

}  // namespace workspace
