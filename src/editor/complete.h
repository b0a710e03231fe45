// The completion menu as the editor keeps it, and the completion key bindings. The
// completion subsystem fills the menu's rows from the language server and draws it; the
// editor only opens, refilters and closes it around its own edits and moves.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace gui {
class App;
}

namespace editor {

// One entry of the menu; a removed row is fading out and no longer counts.
struct CompletionRow {
  bool removed = false;
};

// The open completion menu: where its word starts and its rows.
struct CompletionMenu {
  std::size_t line = 0;
  std::size_t column = 0;
  std::vector<CompletionRow> rows;
  // The index of the selected row.
  std::size_t selected = 0;

  bool showing_entries() const {
    return std::any_of(rows.begin(), rows.end(), [](const CompletionRow& r) { return !r.removed; });
  }
};

}  // namespace editor

namespace editor_completion {
// Registers the completion keys: trigger in "Editor", the menu keys in "Editor && completing".
void key_bindings(gui::App& app);
}  // namespace editor_completion
