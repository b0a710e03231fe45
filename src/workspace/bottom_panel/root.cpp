// The root view's side of the bottom panel: opening and closing its problems side
// against the terminal, switching its tabs, and the loads the tabs need: the uncommitted
// changes and the commit history of the active project, each off the UI thread with at
// most one load of a kind running.
#include <chrono>
#include <cmath>

#include "platform/process_memory.h"
#include "ui/motion.h"
#include "workspace/bottom_panel/changes_view.h"
#include "workspace/bottom_panel/panel_state.h"
#include "workspace/history_panel/history_list.h"
#include "workspace/history_panel/state.h"
#include "workspace/launcher/state.h"
#include "workspace/opening.h"
#include "workspace/orvane.h"

namespace workspace {

namespace fs = std::filesystem;
using bottom_panel::ProblemsTab;

namespace bottom_panel {

namespace {

constexpr double kOpenSeconds = 0.23;
constexpr double kSlideSeconds = 0.2;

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
  return a->from + (a->to - a->from) * ui::motion::eased_since(ui::motion::ease_out_cubic, a->start,
                                                               kOpenSeconds, now);
}

float slide_position(const std::optional<TabSlide>& slide, uint32_t target, gui::Instant now) {
  if (!slide) return float(target);
  const float e =
      ui::motion::eased_since(ui::motion::ease_out_cubic, slide->start, kSlideSeconds, now);
  return float(slide->from) + e * (float(target) - float(slide->from));
}

void ProblemsPanelState::cancel_review_stream() {
  if (review_cancel) review_cancel->store(true);
  review_cancel.reset();
}

}  // namespace bottom_panel

float Orvane::problems_open_amount(gui::Instant now) const {
  return bottom_panel::open_amount(problems_panel->problems_anim, problems_panel->problems_shown,
                                   now);
}

uint32_t Orvane::bottom_position(gui::Instant now) const {
  const auto& s = problems_panel;
  const bool closing = !terminal_open && problems_open_amount(now) > 0;
  if (s->problems_shown || closing) return bottom_panel::bottom_position(s->problems_tab);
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
      s->tab_slide = bottom_panel::TabSlide{0, now};
      terminal_open = false;
      panel_transitions.terminal.reset();
      focus_active_item(*this, window, cx.app());
    }
    launcher::state(*this).opened.reset();
    launcher::state(*this).closed.reset();
    refresh_changes(cx);
    // The problems side takes over at the height the terminal had.
    from = std::max(from, terminal);
    if (s->problems_tab == ProblemsTab::History) start_history_load(cx);
  }
  s->problems_anim = bottom_panel::OpenAnimation{now, from, s->problems_shown ? 1.f : 0.f};
  cx.notify();
}

void Orvane::select_bottom_tab(ProblemsTab tab, gui::Window& window, gui::Context<Orvane>& cx) {
  auto& s = problems_panel;
  if (!s->problems_shown) {
    s->problems_tab = tab;
    return toggle_bottom_panel(window, cx);
  }
  if (s->problems_tab == tab) return;
  s->tab_slide = bottom_panel::TabSlide{bottom_panel::bottom_position(s->problems_tab), cx.now()};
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
    s->changes = bottom_panel::ChangesState{bottom_panel::ChangesState::Kind::NotRepository, {}};
    s->changes_task = {};
    return;
  }
  s->changes_task =
      cx.spawn([root = p->root](gui::WeakEntity<Orvane> weak, gui::App& app) -> gui::Task<> {
        // The fingerprint reads every row, so it is taken beside the diff, off the UI thread.
        auto read = co_await app.background([root] {
          auto files = git::review_diff(root);
          const uint64_t fingerprint = files ? bottom_panel::changes_fingerprint(*files) : 0;
          return std::pair(std::move(files), fingerprint);
        });
        auto& files = read.first;
        const uint64_t fingerprint = read.second;
        weak.update(app, [&](Orvane& o, gui::Context<Orvane>& cx) {
          auto& s = o.problems_panel;
          if (!files) {
            if (s->changes.kind == bottom_panel::ChangesState::Kind::NotRepository) return;
            s->changes =
                bottom_panel::ChangesState{bottom_panel::ChangesState::Kind::NotRepository, {}};
          } else {
            // The same changes again (a refresh while nothing changed) draw nothing.
            if (s->changes.kind == bottom_panel::ChangesState::Kind::Loaded &&
                fingerprint == s->changes_fingerprint)
              return;
            s->changes_fingerprint = fingerprint;
            s->changes = bottom_panel::ChangesState{bottom_panel::ChangesState::Kind::Loaded,
                                                    std::move(*files)};
            bottom_panel::reread_deferred_rows(o, cx);
          }
          cx.notify();
        });
        // The read of a long list and the list it replaced leave much free heap behind; a
        // list not taken goes first.
        read = {};
        co_await app.background([] { platform::return_free_memory(); });
      });
}

void Orvane::show_history(gui::Window& window, gui::Context<Orvane>& cx) {
  select_bottom_tab(ProblemsTab::History, window, cx);
  start_history_load(cx);
}

void Orvane::reload_shown_history(gui::Context<Orvane>& cx) {
  if (problems_panel->problems_shown && problems_panel->problems_tab == ProblemsTab::History)
    start_history_load(cx);
}

void Orvane::open_terminal_side(float current, gui::Instant now) {
  auto& panel = problems_panel;
  const float problems = problems_open_amount(now);
  if (panel->problems_shown)
    panel->tab_slide =
        bottom_panel::TabSlide{bottom_panel::bottom_position(panel->problems_tab), now};
  panel->problems_shown = false;
  panel->problems_anim.reset();
  terminal_open = true;
  panel_transitions.terminal = PanelTransitions::Terminal{now, std::max(current, problems), 1};
}

void Orvane::forget_project_changes() {
  problems_panel->changes = {};
  problems_panel->expanded_diff_files.clear();
  problems_panel->cancel_review_stream();
  problems_panel->review_task = {};
  problems_panel->review = {};
  commit_history->history.reset();
  commit_history->history_task = {};
  history_panel::forget_list_state(*this);
}

bool Orvane::problems_shown() const {
  return problems_panel->problems_shown;
}

}  // namespace workspace
