// projects.txt: whatever the file holds, the list names only existing folders, each once,
// with the active mark and the names on kept roots; and a start, which reads the list,
// names the projects and writes the list back, leaves a file that the next start writes
// back unchanged. The folders it can find are the system's own (/, /usr, /tmp, "."...).
#include <algorithm>
#include <cstdlib>

#include "editor/file_path.h"
#include "fuzz_input.h"
#include "text/utf8.h"
#include "workspace/project.h"
#include "workspace/project_list.h"

namespace {

namespace fs = std::filesystem;
using workspace::Project;
using workspace::ProjectList;

bool bounded(const ProjectList& list) {
  if (list.active && *list.active >= list.roots.size()) return false;
  for (size_t i = 0; i < list.roots.size(); ++i) {
    std::error_code ec;
    if (!fs::is_directory(list.roots[i], ec)) return false;
    for (size_t j = 0; j < i; ++j)
      if (editor::same_file_path(list.roots[i], list.roots[j])) return false;
  }
  for (const auto& [root, custom] : list.custom)
    if (std::find(list.roots.begin(), list.roots.end(), root) == list.roots.end()) return false;
  return true;
}

// What a start writes back: the projects named as the workspace names them, the active
// one the marked one when it is in range, else the first.
std::string started(const ProjectList& list) {
  std::vector<Project> projects(list.roots.begin(), list.roots.end());
  std::optional<size_t> active;
  if (!projects.empty()) active = list.active && *list.active < projects.size() ? *list.active : 0;
  for (Project& p : projects) {
    auto it = list.custom.find(p.root);
    if (it == list.custom.end()) continue;
    p.set_name(it->second.name.value_or(""));
    if (it->second.icon && workspace::name_in_list(*it->second.icon)) p.icon = it->second.icon;
  }
  return ProjectList::to_text(projects, active);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Projects read their saved groups from the config folder; this one has none.
  ::setenv("XDG_CONFIG_HOME", (fuzz::scratch_dir() / "config").c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::text(data, size);
  if (!text::is_valid_utf8(text)) return 0;  // the loader refuses such a file whole
  const ProjectList read = ProjectList::parse(text);
  fuzz::check(bounded(read), "the list names a root it should have dropped");
  const std::string written = started(read);
  const ProjectList again = ProjectList::parse(written);
  fuzz::check(again.roots == read.roots, "a written list reads back other roots");
  fuzz::check(started(again) == written, "a written list is written back differently");
  return 0;
}
