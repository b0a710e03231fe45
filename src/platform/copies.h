// Copies of files, links and whole folders that are never seen cut: a folder is built
// under a temporary name beside its target and renamed into place when whole, as a file
// is, so a copy stopped at any moment (a kill, a full disk) leaves its target whole or
// absent, and what a killed copy left is a hidden temporary that the next listing of the
// folder removes.
#pragma once

#include <filesystem>

#include "core/result.h"

namespace platform {

// Copies a file, a link (as a link) or a folder with everything in it but writers'
// temporaries to `to`, which must not exist; nothing is ever replaced. A copy that fails
// leaves nothing behind; the error is the system's text.
Result<void> copy_new(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace platform
