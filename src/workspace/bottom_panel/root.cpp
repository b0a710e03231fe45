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
#include "workspace/bottom_panel/root.h"
#include "workspace/history_panel/history_list.h"
#include "workspace/history_panel/root.h"
#include "workspace/history_panel/state.h"
#include "workspace/launcher/state.h"
#include "workspace/opening.h"
#include "workspace/orvane.h"
#include "workspace/terminal_panel/root.h"

namespace workspace {

namespace fs = std::filesystem;
using bottom_panel::BottomTab;

namespace bottom_panel {

namespace {

constexpr double kOpenSeconds = 0.23;
constexpr double kSlideSeconds = 0.2;

}  // namespace

const char* tab_label(BottomTab tab) {
  switch (tab) {
    case BottomTab::Problems:
      return "Problems";
    case BottomTab::Changes:
      return "Changes";
    case BottomTab::AiReview:
      return "AI Review";
    case BottomTab::History:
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

void BottomPanelState::cancel_review_stream() {
  if (review_cancel) review_cancel->store(true);
  review_cancel.reset();
}

float problems_open_amount(const Orvane& ws, gui::Instant now) {
  const auto& s = state(ws);
  return open_amount(s.problems_anim, s.problems_open, now);
}

uint32_t bottom_position(const Orvane& ws, gui::Instant now) {
  const auto& s = state(ws);
  const bool closing = !ws.terminal_open && problems_open_amount(ws, now) > 0;
  if (s.problems_open || closing) return bottom_position(s.problems_tab);
  return 0;
}

void toggle_bottom_panel(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx) {
  auto& s = state(ws);
  const gui::Instant now = cx.now();
  float from = problems_open_amount(ws, now);
  s.problems_open = !s.problems_open;
  if (s.problems_open) {
    const float terminal = terminal_panel::terminal_open_amount(ws, now);
    if (terminal > 0) {
      s.tab_slide = TabSlide{0, now};
      ws.terminal_open = false;
      ws.panel_transitions.terminal.reset();
      focus_active_item(ws, window, cx.app());
    }
    launcher::state(ws).opened.reset();
    launcher::state(ws).closed.reset();
    refresh_changes(ws, cx);
    // The problems side takes over at the height the terminal had.
    from = std::max(from, terminal);
    if (s.problems_tab == BottomTab::History) history_panel::start_history_load(ws, cx);
  }
  s.problems_anim = OpenAnimation{now, from, s.problems_open ? 1.f : 0.f};
  cx.notify();
}

void select_bottom_tab(Orvane& ws, BottomTab tab, gui::Window& window, gui::Context<Orvane>& cx) {
  auto& s = state(ws);
  if (!s.problems_open) {
    s.problems_tab = tab;
    return toggle_bottom_panel(ws, window, cx);
  }
  if (s.problems_tab == tab) return;
  s.tab_slide = TabSlide{bottom_position(s.problems_tab), cx.now()};
  s.problems_tab = tab;
  if (tab == BottomTab::Changes || tab == BottomTab::AiReview) refresh_changes(ws, cx);
  if (tab == BottomTab::History) history_panel::start_history_load(ws, cx);
  cx.notify();
}

void refresh_changes(Orvane& ws, gui::Context<Orvane>& cx) {
  auto& s = state(ws);
  if (!s.problems_open) return;
  const Project* p = active(ws);
  if (!p) {
    s.changes = ChangesState{ChangesState::Kind::NotRepository, {}};
    s.changes_task = {};
    return;
  }
  s.changes_task = cx.spawn([root = p->root](gui::WeakEntity<Orvane> weak,
                                             gui::App& app) -> gui::Task<> {
    // The fingerprint reads every row, so it is taken beside the diff, off the UI thread.
    auto read = co_await app.background([root] {
      auto files = git::review_diff(root);
      const uint64_t fingerprint = files ? changes_fingerprint(*files) : 0;
      return std::pair(std::move(files), fingerprint);
    });
    auto& files = read.first;
    const uint64_t fingerprint = read.second;
    weak.update(app, [&](Orvane& o, gui::Context<Orvane>& cx) {
      auto& s = state(o);
      if (!files) {
        if (s.changes.kind == ChangesState::Kind::NotRepository) return;
        s.changes = ChangesState{ChangesState::Kind::NotRepository, {}};
      } else {
        // The same changes again (a refresh while nothing changed) draw nothing.
        if (s.changes.kind == ChangesState::Kind::Loaded && fingerprint == s.changes_fingerprint)
          return;
        s.changes_fingerprint = fingerprint;
        s.changes = ChangesState{ChangesState::Kind::Loaded, std::move(*files)};
        reread_deferred_rows(o, cx);
      }
      cx.notify();
    });
    // The read of a long list and the list it replaced leave much free heap behind; a
    // list not taken goes first.
    read = {};
    co_await app.background([] { platform::return_free_memory(); });
  });
}

void show_history(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx) {
  select_bottom_tab(ws, BottomTab::History, window, cx);
  history_panel::start_history_load(ws, cx);
}

void reload_shown_history(Orvane& ws, gui::Context<Orvane>& cx) {
  const auto& s = state(ws);
  if (s.problems_open && s.problems_tab == BottomTab::History)
    history_panel::start_history_load(ws, cx);
}

void forget_project_changes(Orvane& ws) {
  auto& s = state(ws);
  s.changes = {};
  s.expanded_diff_files.clear();
  s.cancel_review_stream();
  s.review_task = {};
  s.review = {};
  auto& h = history_panel::state(ws);
  h.history.reset();
  h.history_task = {};
  history_panel::forget_list_state(ws);
}

bool problems_open(const Orvane& ws) {
  return state(ws).problems_open;
}

}  // namespace bottom_panel

}  // namespace workspace
