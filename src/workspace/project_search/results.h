// The Search view's results list: the count line, then each file's header row over its
// matching lines, drawn as a `gui::list` so that only the rows in view are built. The
// root view keeps one `SearchResultsList`, reset whenever its results change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gui/element.h"
#include "gui/elements/variable_list.h"
#include "workspace/project_search/walk.h"

namespace workspace {
class Orvane;
}

namespace workspace::project_search {

// One line of the results list.
struct SearchRow {
  enum class Kind : uint8_t { Count, Note, File, Match };
  Kind kind = Kind::Count;
  size_t match = 0;  // the match the row shows (File: the file's first match; Note: the note)
  bool operator==(const SearchRow&) const = default;
};

// The rows of `results` (a file's matches come together): the count, a note for each
// sentence of `notes`, then a header before the first match of each file and one row
// per match.
std::vector<SearchRow> search_rows(const std::vector<SearchMatch>& results, size_t notes);

// The rows of the current results and the list's heights and scroll.
struct SearchResultsList {
  std::vector<SearchRow> rows;
  gui::ListState list{0, 22};

  // New results: new rows, heights forgotten, back to the top.
  void reset(const std::vector<SearchMatch>& results, const WalkCoverage& coverage);
};

// "3 results", "1 result"; the search stops at 500 matches, shown as "500+ results".
std::string result_count_text(std::size_t n);

// What a walk left unsearched, one sentence each: "Searched the first 20,000 files",
// "2 files over 2 MB were not searched"; none for a walk that read every file.
std::vector<std::string> coverage_notes(const WalkCoverage& coverage);

// The list of the root view's results (with at least one match).
gui::AnyElement render_search_results(const Orvane& ws, gui::Context<Orvane>& cx);

}  // namespace workspace::project_search
