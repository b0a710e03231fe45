// Per-user folders of the program on Linux: settings and state under the XDG config
// folder, extensions and the browser profile under the XDG data folder.
#pragma once

#include <filesystem>
#include <optional>

#include "core/result.h"

namespace platform {

// $HOME when set and not empty.
std::optional<std::filesystem::path> home_dir();

// The "orvane-ide" folder of settings and state files: $XDG_CONFIG_HOME/orvane-ide,
// else $HOME/.config/orvane-ide; none when neither variable is set. Read anew each call.
std::optional<std::filesystem::path> config_dir();

// The "orvane-ide" folder of extensions and the browser profile: $XDG_DATA_HOME/orvane-ide,
// else $HOME/.local/share/orvane-ide.
std::optional<std::filesystem::path> data_dir();

// Creates `dir` with its missing parents; a folder it creates is private (0700).
Result<void> ensure_private_dir(const std::filesystem::path& dir);

// `ensure_private_dir`, and an existing `dir` of this user that others may enter is
// made private too: for folders whose every file is the user's own (memory notes).
Result<void> keep_dir_private(const std::filesystem::path& dir);

}  // namespace platform
