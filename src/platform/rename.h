// Moving a file or folder without ever replacing what is at the destination.
#pragma once

#include <filesystem>

#include "core/result.h"

namespace platform {

// Renames `from` to `to`; refuses (with the system's error text) when `to` exists.
Result<void> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace platform
