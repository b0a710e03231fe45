// Small rules of the workspace: which paths are images, a tab's title, the image
// panel's record of a file, and the folder hints that tell same-named tabs apart.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "editor/forward.h"
#include "workspace/states.h"

namespace workspace {

// png, jpg, jpeg, gif, webp, bmp, tif, tiff or ico, in any letter case.
bool is_image_path(const std::filesystem::path& path);

// The file name of the editor's path, or "Untitled".
std::string tab_title(const editor::Editor& editor);

// The image panel's record of a file: its name and size; nothing is decoded.
ImageViewState load_image(const std::filesystem::path& path);

// For each tab path, the trailing parent folders ("a/src") that tell it apart from the
// other tabs of the same file name; none when no other tab shares its name.
std::vector<std::optional<std::string>> tab_dir_hints(
    const std::vector<std::optional<std::filesystem::path>>& paths);

// True when no other list ends in the same last `n` names as `mine`.
bool suffix_is_unique(const std::vector<std::vector<std::string>>& others,
                      const std::vector<std::string>& mine, size_t n);

}  // namespace workspace
