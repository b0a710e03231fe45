// Moving a file or folder to the desktop's trash, for the git panel's discard, the
// explorer and the agent's tools. Nothing is ever deleted permanently.
#pragma once

#include <filesystem>

#include "core/result.h"

namespace workspace {

// Moves `path` to the trash; the error is a sentence for the user.
Result<void> move_to_trash(const std::filesystem::path& path);

}  // namespace workspace
