// The root view's edits across files: every tab of every project, edits for many files
// applied through their editors or on disk, and the failures reported.
#include <algorithm>

#include "editor/operations.h"
#include "lsp/text_edits.h"
#include "workspace/orvane.h"
#include "workspace/orvane_file_edits.h"
#include "workspace/servers/root.h"
#include "workspace/workspace_edit.h"

namespace workspace {

namespace fs = std::filesystem;

void report_failure(Orvane& ws, std::string sentence, const std::optional<Tab>& origin,
                    gui::Window& window, gui::Context<Orvane>& cx) {
  std::optional<Tab> shown = active_editor(ws);
  if (!shown) shown = origin;
  if (shown) {
    shown->update(cx.app(), [&](editor::Editor& e, gui::Context<editor::Editor>& ecx) {
      editor::show_notice(e, std::move(sentence), true, ecx);
    });
    return;
  }
  // With no editor to carry it the failure still reaches the user.
  window.prompt(
      gui::PromptRequest{gui::PromptLevel::Warning, std::move(sentence), std::nullopt, {"OK"}});
}

void apply_file_edits(Orvane& ws, std::vector<lsp::FileEdits> files, gui::Window& window,
                      gui::Context<Orvane>& cx, const std::optional<Tab>& origin) {
  if (!active(ws)) return;
  // An editor of any project holds the file's newest text; writing the disk behind it
  // would be overwritten by its next save.
  const std::vector<Tab> tabs = all_tabs(ws);
  const std::vector<fs::path> roots = project_roots(ws);
  std::vector<fs::path> failures;
  std::vector<lsp::FileChange> written;
  for (lsp::FileEdits& set : files) {
    if (set.edits.empty()) continue;
    if (std::optional<Tab> tab = tab_showing(tabs, set.path, cx.app())) {
      tab->update(cx.app(), [&](editor::Editor& e, gui::Context<editor::Editor>& ecx) {
        editor::apply_text_edits(e, std::move(set.edits), ecx);
      });
      continue;
    }
    auto changed = edit_file_on_disk(set.path, roots, [&](std::string_view text) {
      return std::optional(lsp::apply_edits(text, set.edits));
    });
    if (!changed) {
      failures.push_back(set.path);
    } else if (*changed) {
      written.push_back({set.path, lsp::FileChangeType::Changed});
    }
  }
  servers::tell_servers_of_written_files(ws, written, cx);
  if (!files.empty()) ws.dir_cache.erase(files.front().path.parent_path());
  if (!failures.empty())
    report_failure(ws, "Couldn't change " + named_files(failures), origin, window, cx);
  cx.notify();
}

}  // namespace workspace
