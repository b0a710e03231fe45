/*
 * Converts paths for display and comparison; on Linux only the text encoding needs work.
 */
#include "platform/paths.h"

#include "text/utf8.h"

namespace platform {

std::string to_slash(const std::filesystem::path& path) {
  return text::to_utf8_lossy(path.native());
}

std::filesystem::path simplified(std::filesystem::path path) {
  return path;
}

}  // namespace platform
