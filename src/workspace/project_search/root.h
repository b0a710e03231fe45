// The project search's operations over the root view: the debounced walk of the active
// project for the query typed, its results, opening the search and the replace row
// (defined in project_search/root.cpp).
#pragma once

#include <chrono>

#include "gui/forward.h"

namespace workspace {
class Orvane;
}  // namespace workspace

namespace workspace::project_search {

struct WalkResult;

// How long the query rests before its walk starts.
inline constexpr std::chrono::nanoseconds kSearchDebounce = std::chrono::milliseconds(140);

// (Re)starts the search of the query in the active project, or clears the results.
void schedule_project_search(Orvane& ws, gui::Context<Orvane>& cx);
void apply_search_results(Orvane& ws, WalkResult results, gui::Context<Orvane>& cx);
void focus_search(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);
void toggle_replace_row(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);
// The search and replace inputs' changes and Enter reach the search from now on.
void watch_search_inputs(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);

}  // namespace workspace::project_search
