#include "workspace/folders.h"

#include <algorithm>
#include <system_error>

namespace workspace {

std::vector<FolderListing> list_folders(const std::vector<std::filesystem::path>& folders) {
  std::vector<FolderListing> out;
  out.reserve(folders.size());
  for (const auto& folder : folders) {
    std::vector<std::filesystem::path> entries;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
      entries.push_back(it->path());
    std::sort(entries.begin(), entries.end());
    out.emplace_back(folder, std::move(entries));
  }
  return out;
}

}  // namespace workspace
