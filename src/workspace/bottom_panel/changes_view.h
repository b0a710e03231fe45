// The Changes tab's pieces: one foldable section per changed file (kind letter, icon,
// path, counts and a button that opens the file) over the file's diff rows, and the
// fingerprint that tells two change lists apart.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "git/review_diff.h"
#include "gui/element.h"
#include "workspace/problems/list_layout.h"

namespace workspace {
class Orvane;
}

namespace workspace::bottom_panel {

// SipHash-1-3 of every file's relative path and of its rows' kind, line and text.
uint64_t changes_fingerprint(const std::vector<git::FileDiff>& files);

// A file's header and, when unfolded, its diff body at its full height, holding the rows
// `shown` and spacers for the others.
gui::AnyElement render_diff_view(const Orvane& ws, const git::FileDiff& file,
                                 const problems::LineSpan& shown, gui::Context<Orvane>& cx);

// The height in rems of a file's section: its header and, unfolded, its diff body.
float diff_view_rems(const Orvane& ws, const git::FileDiff& file, bool expanded);

// Reads the rows of an unfolded file whose rows the list did not keep, once.
void read_deferred_rows(Orvane& ws, const std::filesystem::path& path, gui::Context<Orvane>& cx);
// A new list came: rows read before may be stale; those of unfolded files are read again.
void reread_deferred_rows(Orvane& ws, gui::Context<Orvane>& cx);

// The Changes tab's list contents for its last scroll: the sections of the files in or
// near the view, spacers for the others.
std::vector<gui::AnyElement> render_changes_list(const Orvane& ws,
                                                 const std::vector<git::FileDiff>& files, float rem,
                                                 gui::Context<Orvane>& cx);

// "3 files", "1 file": a count, a blank and the noun, plural unless the count is 1.
std::string count_label(size_t count, std::string_view noun);
// "Review 2 changed files".
std::string review_label(size_t count);

}  // namespace workspace::bottom_panel
