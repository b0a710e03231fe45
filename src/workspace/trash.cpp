/*
 * Hands the path to the platform's trash and passes its error on unchanged.
 */
#include "workspace/trash.h"

#include "platform/trash.h"

namespace workspace {

Result<void> move_to_trash(const std::filesystem::path& path) {
  auto trashed = platform::move_to_trash(path);
  if (!trashed.ok()) return trashed.error();
  return {};
}

}  // namespace workspace
