/*
 * Turns native paths into UTF-8 text without changing any separator, and passes paths through.
 */
#include "paths.h"

#include "core/utf8.h"

namespace paths {

std::string to_slash(const std::filesystem::path& path) {
  return core::to_utf8_lossy(path.native());
}

std::filesystem::path simplified(std::filesystem::path path) {
  return path;
}

}  // namespace paths
