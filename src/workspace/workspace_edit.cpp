#include "workspace/workspace_edit.h"

#include "ai/tools/project_paths.h"
#include "lsp/text_edits.h"
#include "platform/fs.h"
#include "text/utf8.h"
#include "workspace/files.h"
#include "workspace/orvane.h"

namespace workspace {

namespace fs = std::filesystem;

std::optional<Tab> tab_showing(const std::vector<Tab>& tabs, const fs::path& path,
                               const gui::App& app) {
  for (const Tab& tab : tabs) {
    const auto& shown = tab.read(app).path;
    if (shown && editor::same_file_path(*shown, path)) return tab;
  }
  return std::nullopt;
}

bool inside_roots(const fs::path& path, const std::vector<fs::path>& roots) {
  if (!path.is_absolute()) return false;
  const std::optional<fs::path> real = ai::tools::resolve_links(ai::tools::lexically_normal(path));
  if (!real) return false;
  for (const fs::path& root : roots)
    if (ai::tools::path_within(*real, ai::tools::canonical_root(root))) return true;
  return false;
}

Result<bool> edit_file_on_disk(const fs::path& path, const std::vector<fs::path>& roots,
                               const TextChange& change) {
  if (!inside_roots(path, roots)) return err("The file is outside the open projects.");
  const std::optional<platform::FileStamp> before = platform::file_stamp(path);
  Result<std::string> text = read_text_file(path);
  if (!text) return err(text.message());
  std::optional<std::string> changed = change(*text);
  if (!changed) return false;
  // Someone else's write between the read and now would be lost.
  if (platform::file_stamp(path) != before) return err("The file changed on disk.");
  if (auto written = platform::write_file_atomic(path, *changed); !written)
    return err(written.message());
  return true;
}

std::string named_files(const std::vector<fs::path>& paths) {
  if (paths.empty()) return "";
  std::string name = text::to_utf8_lossy(paths.front().filename().native());
  if (paths.size() > 1) name += " and " + std::to_string(paths.size() - 1) + " more";
  return name;
}

std::vector<Tab> Orvane::all_tabs() const {
  std::vector<Tab> tabs;
  for (const Project& p : projects) tabs.insert(tabs.end(), p.tabs.begin(), p.tabs.end());
  return tabs;
}

void Orvane::report_failure(std::string sentence, const std::optional<Tab>& origin,
                            gui::Window& window, gui::Context<Orvane>& cx) {
  std::optional<Tab> shown = active_editor();
  if (!shown) shown = origin;
  if (shown) {
    shown->update(cx.app(), [&](editor::Editor& e, gui::Context<editor::Editor>& ecx) {
      e.show_notice(std::move(sentence), true, ecx);
    });
    return;
  }
  // With no editor to carry it the failure still reaches the user.
  window.prompt(
      gui::PromptRequest{gui::PromptLevel::Warning, std::move(sentence), std::nullopt, {"OK"}});
}

void Orvane::apply_file_edits(std::vector<lsp::FileEdits> files, gui::Window& window,
                              gui::Context<Orvane>& cx, const std::optional<Tab>& origin) {
  if (!active()) return;
  // An editor of any project holds the file's newest text; writing the disk behind it
  // would be overwritten by its next save.
  const std::vector<Tab> tabs = all_tabs();
  const std::vector<fs::path> roots = project_roots();
  std::vector<fs::path> failures;
  for (lsp::FileEdits& set : files) {
    if (set.edits.empty()) continue;
    if (std::optional<Tab> tab = tab_showing(tabs, set.path, cx.app())) {
      tab->update(cx.app(), [&](editor::Editor& e, gui::Context<editor::Editor>& ecx) {
        e.apply_text_edits(std::move(set.edits), ecx);
      });
      continue;
    }
    auto written = edit_file_on_disk(set.path, roots, [&](std::string_view text) {
      return std::optional(lsp::apply_edits(text, set.edits));
    });
    if (!written) failures.push_back(set.path);
  }
  if (!files.empty()) dir_cache.erase(files.front().path.parent_path());
  if (!failures.empty())
    report_failure("Couldn't change " + named_files(failures), origin, window, cx);
  cx.notify();
}

}  // namespace workspace
