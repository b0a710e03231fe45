// Edits across files, through the editors that hold them or on disk, and the failures
// reported (defined in orvane_file_edits.cpp).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "editor/forward.h"
#include "gui/entity.h"
#include "gui/forward.h"

namespace lsp {
struct FileEdits;
}  // namespace lsp

namespace workspace {

class Orvane;
using Tab = gui::Entity<editor::Editor>;

// Applies edits for several files: a file open in a tab of any project changes in its
// editor (one undo step, not saved); any other file is changed on disk, never outside
// the projects' roots. Failed files are named in an error notice.
void apply_file_edits(Orvane& ws, std::vector<lsp::FileEdits> files, gui::Window& window,
                      gui::Context<Orvane>& cx, const std::optional<Tab>& origin = std::nullopt);
// An error sentence as a notice of the active tab, else of `origin`, else as a dialog.
void report_failure(Orvane& ws, std::string sentence, const std::optional<Tab>& origin,
                    gui::Window& window, gui::Context<Orvane>& cx);

}  // namespace workspace
