// The search tool: a regular expression (RE2, so linear time whatever the model
// writes) looked for line by line in the project's text files, answered as
// "path:line: text" lines, at most 120.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace ai::tools {

// Searches the project (or the folder or file `path` names, limited to the files
// `glob` matches) for `pattern`; letter case is ignored unless `case_sensitive`.
Result<std::string> search(const std::filesystem::path& root, std::string_view pattern,
                           std::optional<std::string_view> path,
                           std::optional<std::string_view> glob, bool case_sensitive);

}  // namespace ai::tools
