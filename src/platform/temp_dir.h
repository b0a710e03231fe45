// Private temporary folders.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/result.h"

namespace platform {

// A new folder "{prefix}XXXXXX" under the system's temporary folder, made with mkdtemp:
// only we can enter it (0700) and nobody could have prepared it for us.
Result<std::filesystem::path> make_private_temp_dir(std::string_view prefix);

}  // namespace platform
