// The project-wide replace: the matching lines are found in the background, the user
// confirms in a warning dialog that says how many lines and files change and how many
// of them cannot be undone, and only then is anything changed: a file open in a tab of
// any project through its editor (one undo step, not saved), every other file on disk
// (atomically, never outside the projects' roots, refused when it changed meanwhile).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/forward.h"
#include "gui/platform.h"

namespace workspace {
class Orvane;
}

namespace workspace::project_search {

// What a replacement did: matches replaced (n), files changed (m), files that failed (k).
struct ReplaceCounts {
  size_t replaced = 0;
  size_t changed_files = 0;
  size_t failed_files = 0;
  bool operator==(const ReplaceCounts&) const = default;
};

// Starts the replace of the search query by the replace input's text in the active
// project; nothing without a project or a query.
void replace_all(Orvane& self, gui::Window& window, gui::Context<Orvane>& cx);

// The confirmation's texts; `limited` when the walk stopped at its match limit.
gui::PromptRequest confirmation(std::string_view query, std::string_view replacement, size_t lines,
                                bool limited, size_t files, size_t open_files);

// Replaces the query by `replacement` in `files`, reports the counts in the active tab
// and refreshes what depends on the files.
ReplaceCounts apply_replacement(Orvane& self, std::string_view query, std::string_view replacement,
                                const std::vector<std::filesystem::path>& files,
                                gui::Window& window, gui::Context<Orvane>& cx);

// "Replaced {n} match(es) in {m} file(s)", with ", {k} couldn't be written" after failures.
std::string replace_notice(const ReplaceCounts& counts);

}  // namespace workspace::project_search
