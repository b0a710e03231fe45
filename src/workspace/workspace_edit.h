// Changing files that may be open anywhere in the workspace: finding the tab of a path
// among every project's tabs, the rule that nothing is written outside the open
// projects' roots, and the one way a file that no tab shows is edited on disk (read as
// text, changed, and replaced atomically with its mode and line ends kept, refused
// when someone changed it meanwhile).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "gui/forward.h"
#include "workspace/project.h"

namespace workspace {

// The first tab of `tabs` whose editor shows `path` (component-wise comparison).
std::optional<Tab> tab_showing(const std::vector<Tab>& tabs, const std::filesystem::path& path,
                               const gui::App& app);

// True when `path`, with its links followed, lies inside one of `roots` (links followed).
bool inside_roots(const std::filesystem::path& path,
                  const std::vector<std::filesystem::path>& roots);

// What a change of a file's text gives: the new text, or none to leave the file alone.
using TextChange = std::function<std::optional<std::string>(std::string_view text)>;

// Reads `path` as text and writes back what `change` makes of it. Fails, writing
// nothing, outside `roots`, when the file can't be read as text, when it changed on
// disk while it was being edited, and when the write fails. True when it wrote.
Result<bool> edit_file_on_disk(const std::filesystem::path& path,
                               const std::vector<std::filesystem::path>& roots,
                               const TextChange& change);

// "{name}" for one path, "{name} and {n} more" for more; {name} is the first path's last
// component.
std::string named_files(const std::vector<std::filesystem::path>& paths);

}  // namespace workspace
