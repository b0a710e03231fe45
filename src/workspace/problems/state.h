// The Problems tab's state, one record held by the root view: the problems of the active
// project by file, the lines read for their source snippets, the folds, the list's scroll
// and line heights, and the redraw that follows new diagnostics.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gui/elements/scroll.h"
#include "gui/executor.h"
#include "workspace/problems/index.h"
#include "workspace/problems/list_layout.h"

namespace workspace {
class Orvane;
}  // namespace workspace

namespace workspace::problems {

struct ProblemsListState {
  gui::Task<> problems_redraw;
  std::set<std::filesystem::path> collapsed_problem_files;
  // The lines of files read for source snippets, by path; rendering reads the root view
  // as const, so the cache is mutable.
  mutable std::map<std::filesystem::path, std::shared_ptr<const std::vector<std::string>>>
      problem_lines;
  // The active project's problems by file; brought up to date when read.
  mutable ProblemIndex problem_index;
  // The list's scroll and its lines' heights; only the rows near its view are built. The
  // file last unfolded and when, so that only its rows play their entrance and rows
  // scrolled into view do not.
  gui::ScrollHandle problems_scroll;
  mutable ProblemListLayout problems_layout;
  std::optional<std::pair<std::filesystem::path, gui::Instant>> unfolded_problem_file;
};

// The Problems tab's state in the root view.
ProblemsListState& state(Orvane& ws);
const ProblemsListState& state(const Orvane& ws);

}  // namespace workspace::problems
