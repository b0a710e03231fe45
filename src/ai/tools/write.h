// The one way the agent's changes reach a file on disk: only inside an open project,
// never over a file that holds something other than readable text, creating missing
// folders, and replacing the file atomically (its mode kept, links written through).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace ai::tools {

// Writes `text` to `path`, which must lie inside one of `roots` once its links are
// followed. Gives the text the file held before, or none when it did not exist.
Result<std::optional<std::string>> write_project_file(
    const std::vector<std::filesystem::path>& roots, const std::filesystem::path& path,
    std::string_view text);

}  // namespace ai::tools
