/*
 * Draws the review tab as a fixed label; on a stop it raises the running review's cancel flag
 * before letting go of the task, then resets the review state and asks for a redraw.
 */
#include "workspace/problems/review_view.h"

#include "workspace/orvane.h"

namespace workspace::problems {

gui::AnyElement render_review_tab(const Orvane&, gui::Window&, gui::Context<Orvane>&) {
  return gui::div().id("problems-review").size_full().child(gui::text("AI Review"));
}

void start_review(Orvane&, gui::Window&, gui::Context<Orvane>&) {}

void stop_review(Orvane& ws, gui::Context<Orvane>& cx) {
  ProblemsPanelState& s = ws.problems_panel;
  s.cancel_review_stream();
  s.review_task = {};
  s.review = ReviewState{};
  cx.notify();
}

void fix_all_findings(Orvane&, gui::Window&, gui::Context<Orvane>&) {}

}  // namespace workspace::problems
