// The project search's state, one record held by the root view: the query typed and its
// input, the walk running, the matches it found with what it left unsearched, the rows
// the Search view lists, an Enter waiting for the results, and the replace row.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "gui/entity.h"
#include "gui/executor.h"
#include "gui/window.h"
#include "ui/text_input/text_input.h"
#include "workspace/project_search/results.h"
#include "workspace/project_search/walk.h"

namespace workspace {
class Orvane;
}  // namespace workspace

namespace workspace::project_search {

// What the Search view shows and the walk that fills it.
struct SearchState {
  gui::Entity<ui::text_input::TextInput> input;
  gui::Entity<ui::text_input::TextInput> replace_input;
  // The trimmed text of `input` the results are for.
  std::string query;
  bool searching = false;
  gui::Task<> task;
  std::vector<SearchMatch> results;
  // What the walk of `results` left unsearched, for the Search view to say.
  WalkCoverage coverage;
  // The rows of `results` as the Search view lists them.
  SearchResultsList list;
  // The window of an Enter that waits for the current query's results.
  std::optional<gui::WindowId> submit_pending;
  bool replace_open = false;
  std::optional<gui::Instant> replace_toggled_at;
};

// The project search's state in the root view.
SearchState& state(Orvane& ws);
const SearchState& state(const Orvane& ws);

}  // namespace workspace::project_search
