// Who owns a file, for trusting what another account may have put in a shared folder.
#pragma once

#include <filesystem>

namespace platform {

// True when the file `path` names (links followed) belongs to the account this program
// runs as; false when it belongs to another or cannot be looked at.
bool owned_by_this_account(const std::filesystem::path& path);

}  // namespace platform
