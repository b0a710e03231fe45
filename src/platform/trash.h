// The freedesktop trash: a file or folder moves into the home trash
// ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash) or, when it lives on another mount,
// into that mount's ".Trash-<uid>", with an "info/<name>.trashinfo" record saying where
// it came from and when. Nothing is ever deleted.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace platform {

// Where a trashed item now lies.
struct TrashedItem {
  std::filesystem::path file;  // in the trash's "files" folder
  std::filesystem::path info;  // its ".trashinfo" record
};

// Moves `target` (a link itself, not what it points to) to the trash. Fails with a
// sentence, leaving the item in place, when no trash on its mount can take it.
Result<TrashedItem> move_to_trash(const std::filesystem::path& target);

// The home trash folder; none when neither XDG_DATA_HOME nor HOME is set.
std::optional<std::filesystem::path> home_trash_dir();

}  // namespace platform
