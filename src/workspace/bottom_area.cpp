/*
 * Hands the bottom area over from the problems side to the terminal, and passes the other requests
 * straight on to bottom_panel.
 */
#include "workspace/bottom_area.h"

#include <algorithm>

#include "workspace/bottom_panel/panel_state.h"
#include "workspace/bottom_panel/panel_view.h"
#include "workspace/bottom_panel/root.h"
#include "workspace/orvane.h"

namespace workspace {

void open_terminal_side(Orvane& ws, float current, gui::Instant now) {
  auto& panel = bottom_panel::state(ws);
  // Read before the problems state is cleared below, while it still tells how far that side is
  // open.
  const float problems = bottom_panel::problems_open_amount(ws, now);
  // The highlight slides from the problems tab only if that side was open.
  if (panel.problems_open)
    panel.tab_slide =
        bottom_panel::TabSlide{bottom_panel::bottom_position(panel.problems_tab), now};
  panel.problems_open = false;
  panel.problems_anim.reset();
  ws.terminal_open = true;
  // Starting from the larger amount avoids a jump: with current 0 and problems 1, it starts at 1.
  ws.panel_transitions.terminal = PanelTransitions::Terminal{now, std::max(current, problems), 1};
}

bool bottom_problems_open(const Orvane& ws) {
  return bottom_panel::problems_open(ws);
}

gui::AnyElement render_bottom_area(Orvane& ws, gui::Context<Orvane>& cx) {
  return bottom_panel::render_bottom_panel(ws, cx);
}

void follow_repository_files(Orvane& ws, gui::Context<Orvane>& cx) {
  bottom_panel::refresh_changes(ws, cx);
}

void follow_repository_head(Orvane& ws, gui::Context<Orvane>& cx) {
  bottom_panel::reload_shown_history(ws, cx);
}

}  // namespace workspace
