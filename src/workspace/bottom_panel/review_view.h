// The AI Review tab's body, the review actions of the bottom bar, and the rows of a
// finished review's findings with their fixes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "gui/element.h"
#include "gui/window.h"
#include "workspace/bottom_panel/panel_state.h"

namespace workspace {
class Orvane;
}

namespace workspace::bottom_panel {

// The AI Review tab's body for the review state in the root view.
gui::AnyElement render_review_tab(const Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);

// Starts a new review of the active project's uncommitted changes.
void start_review(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);
// "review-stop": the running review ends and the tab shows its start screen again.
void stop_review(Orvane& ws, gui::Context<Orvane>& cx);
// "review-fix-all": hands every finding of a finished review to the assistant.
void fix_all_findings(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);

// "2 findings in 1 file · 1 security", with notes on a cut digest and on files changed
// since the review.
std::string review_summary(const ReviewState::Done& done, const ChangesState& changes,
                           uint64_t changes_fingerprint);

// The finding's file inside the active project; none without one.
std::optional<std::filesystem::path> finding_path(const Orvane& ws, std::string_view file);

// The row of finding `i`: it opens the file at the line, and its "Fix" hands it on.
gui::AnyElement render_findings(const Orvane& ws, size_t i, const ReviewFinding& finding,
                                gui::Context<Orvane>& cx);

// With a file and a line: opens it there and asks the assistant to fix it; otherwise
// the assistant gets the request with the file named as the model wrote it.
void fix_finding(Orvane& ws, const ReviewFinding& finding, gui::Window& window,
                 gui::Context<Orvane>& cx);

}  // namespace workspace::bottom_panel
