// Listing the explorer's expanded folders again, on the background pool: each folder's
// entries by name. A folder that cannot be read lists nothing.
#pragma once

#include <filesystem>
#include <utility>
#include <vector>

namespace workspace {

using FolderListing = std::pair<std::filesystem::path, std::vector<std::filesystem::path>>;

std::vector<FolderListing> list_folders(const std::vector<std::filesystem::path>& folders);

}  // namespace workspace
