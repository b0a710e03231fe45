/*
 * Replaces a query throughout the active project, after asking. replace_all copies what it needs
 * from the view and spawns replace_all_task, which searches in the background, shows the
 * confirmation and, if accepted, calls apply_replacement. That step searches each file's current
 * text again instead of relying on the earlier matches: files open in a tab are changed in their
 * editor, the others on disk. Language servers and the user are told once at the end, not per
 * file.
 */
#include "workspace/project_search/replace.h"

#include "editor/find.h"
#include "editor/operations.h"
#include "lsp/file_watch.h"
#include "workspace/facts.h"
#include "workspace/orvane_file_edits.h"
#include "workspace/orvane_refresh.h"
#include "workspace/project.h"
#include "workspace/project_search/state.h"
#include "workspace/project_search/walk.h"
#include "workspace/servers/root.h"
#include "workspace/workspace_edit.h"

namespace workspace::project_search {
namespace {

namespace fs = std::filesystem;
namespace find = editor::find;

std::string plural(size_t n, std::string_view suffix) {
  return n == 1 ? std::string() : std::string(suffix);
}

// Every match of `pattern` in `text` replaced literally; none when nothing matched.
std::optional<std::string> replaced_text(const find::Pattern& pattern, std::string_view text,
                                         std::string_view replacement, size_t& count) {
  // The search goes on in the original text after each match, so a replacement is never searched
  // itself: "a" to "aa" turns "bab" into "baab" with a count of 1. Matches must not be empty, or
  // `from` would stand still and the loop never end; replace_all turns away an empty query.
  std::string out;
  size_t copied = 0, from = 0;
  count = 0;
  while (auto span = pattern.find_in(text, from)) {
    out.append(text.substr(copied, span->start - copied));
    out.append(replacement);
    copied = from = span->end;
    ++count;
  }
  if (count == 0) return std::nullopt;
  out.append(text.substr(copied));
  return out;
}

size_t open_count(const Orvane& self, const std::vector<fs::path>& files, const gui::App& app) {
  const std::vector<Tab> tabs = all_tabs(self);
  size_t open = 0;
  for (const fs::path& file : files) open += tab_showing(tabs, file, app).has_value();
  return open;
}

gui::Task<> replace_all_task(fs::path root, std::string query, std::string replacement,
                             gui::WeakEntity<Orvane> weak, gui::WindowId window_id, gui::App& app) {
  auto job = app.background([root, query] {
    return project_search::walk_files(root, query, project_search::kReplaceMatchLimit).matches;
  });
  const std::vector<SearchMatch> matches = co_await job;
  // Only files among the matches found are changed, so files the search didn't get to before its
  // limit stay as they are.
  const std::vector<fs::path> files = project_search::matched_files(matches);
  if (files.empty()) co_return;
  gui::Window* window = app.window(window_id);
  if (!window) co_return;
  auto answer = weak.update(app, [&](Orvane& self, gui::Context<Orvane>& cx) {
    return window->prompt(confirmation(query, replacement, matches.size(),
                                       matches.size() >= project_search::kReplaceMatchLimit,
                                       files.size(), open_count(self, files, cx.app())));
  });
  if (!answer) co_return;
  const std::optional<size_t> choice = co_await *answer;
  // An empty optional also differs from 0, so a prompt that ends without a choice cancels.
  if (choice != 0u) co_return;
  // The window may have closed while the prompt was up, so the earlier pointer can't be used
  // again; the id is looked up after each wait.
  window = app.window(window_id);
  if (!window) co_return;
  weak.update(app, [&](Orvane& self, gui::Context<Orvane>& cx) {
    apply_replacement(self, query, replacement, files, *window, cx);
  });
}

}  // namespace

void replace_all(Orvane& self, gui::Window& window, gui::Context<Orvane>& cx) {
  const Project* p = active(self);
  const SearchState& s = state(self);
  if (!p || s.query.empty()) return;
  std::string replacement(s.replace_input.read(cx.app()).text().str());
  // The task outlives this call, so it gets its own root, query and replacement, and the window's
  // id instead of a pointer.
  cx.spawn([root = p->root, query = s.query, replacement = std::move(replacement),
            id = window.id()](gui::WeakEntity<Orvane> weak, gui::App& app) mutable {
      return replace_all_task(std::move(root), std::move(query), std::move(replacement),
                              std::move(weak), id, app);
    }).detach();
}

gui::PromptRequest confirmation(std::string_view query, std::string_view replacement, size_t lines,
                                bool limited, size_t files, size_t open_files) {
  gui::PromptRequest request;
  request.level = gui::PromptLevel::Warning;
  // A limited count always takes the plural: 500 lines with `limited` set read "500+ lines".
  request.message = "Replace \u201c" + std::string(query) + "\u201d with \u201c" +
                    std::string(replacement) + "\u201d on " + std::to_string(lines) +
                    (limited ? "+" : "") + " line" + (limited ? "s" : plural(lines, "s")) + " in " +
                    std::to_string(files) + " file" + plural(files, "s") + "?";
  // The min keeps the unsigned subtraction from wrapping: 3 files with 1 open give 2, and a count
  // of 4 open would give 0.
  const size_t closed = files - std::min(open_files, files);
  request.detail = closed == 0 ? "All of them are open, so each can be undone in its tab."
                               : std::to_string(closed) + " file" + plural(closed, "s") +
                                     " that aren't open will be changed on disk and can't be "
                                     "undone here.";
  // replace_all_task takes index 0 as consent, so "Replace All" must stay first.
  request.buttons = {"Replace All", "Cancel"};
  return request;
}

std::string replace_notice(const ReplaceCounts& counts) {
  // Counts of 3 replaced, 2 changed and 1 failed give "Replaced 3 matches in 2 files, 1 couldn't
  // be written".
  std::string text = "Replaced " + std::to_string(counts.replaced) + " match" +
                     plural(counts.replaced, "es") + " in " + std::to_string(counts.changed_files) +
                     " file" + plural(counts.changed_files, "s");
  if (counts.failed_files > 0)
    text += ", " + std::to_string(counts.failed_files) + " couldn't be written";
  return text;
}

ReplaceCounts apply_replacement(Orvane& self, std::string_view query, std::string_view replacement,
                                const std::vector<fs::path>& files, gui::Window& window,
                                gui::Context<Orvane>& cx) {
  ReplaceCounts counts;
  Result<find::Pattern> pattern = find::Pattern::literal_ignoring_case(query);
  // A query that makes no pattern ends here with zero counts, no notice and no refresh.
  if (!pattern) return counts;
  // An editor of any project holds the newest text of its file.
  const std::vector<Tab> tabs = all_tabs(self);
  const std::vector<fs::path> roots = project_roots(self);
  std::vector<lsp::FileChange> changed;
  for (const fs::path& file : files) {
    // A file changed in its tab isn't added to `changed`, which lists only files written on disk.
    if (std::optional<Tab> tab = tab_showing(tabs, file, cx.app())) {
      const size_t n =
          tab->update(cx.app(), [&](editor::Editor& e, gui::Context<editor::Editor>& ecx) {
            return editor::replace_pattern(e, *pattern, replacement, ecx);
          });
      counts.replaced += n;
      counts.changed_files += n > 0;
      continue;
    }
    size_t n = 0;
    // An error counts the file as failed and true counts it as changed; false adds nothing. The
    // callback sets `n`, which is read only after a write.
    auto written = edit_file_on_disk(file, roots, [&](std::string_view text) {
      return replaced_text(*pattern, text, replacement, n);
    });
    if (!written) {
      ++counts.failed_files;
    } else if (*written) {
      counts.replaced += n;
      ++counts.changed_files;
      changed.push_back({file, lsp::FileChangeType::Changed});
    }
  }
  servers::tell_servers_of_written_files(self, changed, cx);
  // With no active editor to show the notice in, a success stays silent and only failures are
  // reported.
  if (std::optional<Tab> shown = active_editor(self)) {
    shown->update(cx.app(), [&](editor::Editor& e, gui::Context<editor::Editor>& ecx) {
      editor::show_notice(e, replace_notice(counts), counts.failed_files > 0, ecx);
    });
  } else if (counts.failed_files > 0) {
    report_failure(self, replace_notice(counts), std::nullopt, window, cx);
  }
  refresh_projects(self, cx);
  return counts;
}

}  // namespace workspace::project_search
