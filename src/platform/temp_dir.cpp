/*
 * Creates a uniquely named folder under the system's temporary folder, or under /tmp when that one
 * can't be determined.
 */
#include "platform/temp_dir.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace platform {

Result<std::filesystem::path> make_private_temp_dir(std::string_view prefix) {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp overwrites the X's in place, so `pattern` holds the real path afterwards.
  if (!::mkdtemp(pattern.data())) return err(std::strerror(errno));
  return std::filesystem::path(pattern);
}

}  // namespace platform
