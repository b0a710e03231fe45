/*
 * Reads one folder of the project through the POSIX directory calls and turns it into sorted text.
 * The requested path goes through resolve_path first, so the folder is opened only after the check
 * against the project root. Entries are gathered, filtered and sorted, and only then cut to the
 * limit, so a cut drops the last ones in sorted order.
 */
#include "ai/tools/list_dir.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "ai/tools/project_paths.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace ai::tools {
namespace {

constexpr size_t kMaxEntries = 500;

bool hidden_folder(std::string_view name) {
  static constexpr std::array<std::string_view, 9> kHidden = {
      ".git",   "dist",      ".next",       ".venv",       "target",
      ".build", ".DS_Store", "__pycache__", "node_modules"};
  return std::find(kHidden.begin(), kHidden.end(), name) != kHidden.end();
}

// One listed entry with the key it is sorted by.
struct Listed {
  bool folder;
  std::string name;
  std::string key;
};

}  // namespace

Result<std::string> list_dir(const std::filesystem::path& root, std::string_view path) {
  auto resolved = resolve_path(root, path);
  if (!resolved) return resolved.error();
  const std::string folder = resolved->native();
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return err("“" + std::string(path) + "” isn't a directory.");
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return err(std::string(std::strerror(errno)) + ".");

  std::vector<Listed> entries;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == ".." || !::text::is_valid_utf8(name)) continue;
    bool is_folder = e->d_type == DT_DIR;
    // Some file systems report no type, and a link's own type says nothing of its target, so stat,
    // which follows links, decides. A dangling link counts as a file.
    if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
      struct stat target;
      std::string full = folder == "/" ? "/" + name : folder + "/" + name;
      is_folder = ::stat(full.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
    }
    // A folder named dist is left out, while a file of that name stays.
    if (is_folder ? hidden_folder(name) : name == ".DS_Store") continue;
    std::string key = ::text::to_lower(name);
    entries.push_back(Listed{is_folder, std::move(name), std::move(key)});
  }
  ::closedir(dir);
  if (entries.empty()) return std::string("(empty)");

  // readdir gives no fixed order; the name breaks ties between equal keys, so README comes before
  // readme on every run.
  std::sort(entries.begin(), entries.end(), [](const Listed& a, const Listed& b) {
    if (a.folder != b.folder) return a.folder;
    if (a.key != b.key) return a.key < b.key;
    return a.name < b.name;
  });
  entries.resize(std::min(entries.size(), kMaxEntries));
  std::string out;
  for (const Listed& l : entries) {
    if (!out.empty()) out += '\n';
    out += l.name;
    if (l.folder) out += '/';
  }
  return out;
}

}  // namespace ai::tools
