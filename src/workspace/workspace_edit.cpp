/*
 * Finds open files among tabs and edits the others on disk. An edit passes the roots check first,
 * then reads, changes and replaces the file, with a stamp comparison just before the write.
 */
#include "workspace/workspace_edit.h"

#include "ai/tools/project_paths.h"
#include "editor/facts.h"
#include "editor/file_path.h"
#include "gui/app.h"
#include "lsp/text_edits.h"
#include "platform/fs.h"
#include "text/utf8.h"
#include "workspace/files.h"

namespace workspace {

namespace fs = std::filesystem;

std::optional<Tab> tab_showing(const std::vector<Tab>& tabs, const fs::path& path,
                               const gui::App& app) {
  for (const Tab& tab : tabs) {
    const auto& shown = editor::path_of(tab.read(app));
    if (shown && editor::same_file_path(*shown, path)) return tab;
  }
  return std::nullopt;
}

bool inside_roots(const fs::path& path, const std::vector<fs::path>& roots) {
  // A relative path would depend on the process's working directory.
  if (!path.is_absolute()) return false;
  // Links are followed before comparing: if /p/out links to /etc, then /p/out/hosts is outside the
  // root /p.
  const std::optional<fs::path> real = ai::tools::resolve_links(ai::tools::lexically_normal(path));
  if (!real) return false;
  for (const fs::path& root : roots)
    if (ai::tools::path_within(*real, ai::tools::canonical_root(root))) return true;
  return false;
}

Result<bool> edit_file_on_disk(const fs::path& path, const std::vector<fs::path>& roots,
                               const TextChange& change) {
  if (!inside_roots(path, roots)) return err("The file is outside the open projects.");
  // Taken before the read, so a write during the read is noticed too.
  const std::optional<platform::FileStamp> before = platform::file_stamp(path);
  Result<std::string> text = read_text_file(path);
  if (!text) return err(text.message());
  std::optional<std::string> changed = change(*text);
  // No new text is a success that wrote nothing, not an error.
  if (!changed) return false;
  // Someone else's write between the read and now would be lost.
  if (platform::file_stamp(path) != before) return err("The file changed on disk.");
  if (auto written = platform::write_file_atomic(path, *changed); !written)
    return err(written.message());
  return true;
}

// Three paths starting with src/a.cpp give "a.cpp and 2 more".
std::string named_files(const std::vector<fs::path>& paths) {
  if (paths.empty()) return "";
  std::string name = text::to_utf8_lossy(paths.front().filename().native());
  if (paths.size() > 1) name += " and " + std::to_string(paths.size() - 1) + " more";
  return name;
}

}  // namespace workspace
