// The list_dir tool: one folder of the project, not recursive, folders first, build
// output and dependency folders left out, at most 500 entries.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace ai::tools {

// The listing of the folder the model named, one entry a line ("src/", "main.rs"), or
// "(empty)".
Result<std::string> list_dir(const std::filesystem::path& root, std::string_view path);

}  // namespace ai::tools
