// The AI Review tab's body and the review actions of the bottom bar.
#pragma once

#include "gui/element.h"
#include "gui/window.h"

namespace workspace {
class Orvane;
}

namespace workspace::problems {

// The AI Review tab's body for the review state in the root view.
gui::AnyElement render_review_tab(const Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);

// Starts a new review of the active project's uncommitted changes.
void start_review(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);
// "review-stop": the running review ends and the tab shows its start screen again.
void stop_review(Orvane& ws, gui::Context<Orvane>& cx);
// "review-fix-all": hands every finding of a finished review to the assistant.
void fix_all_findings(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);

}  // namespace workspace::problems
