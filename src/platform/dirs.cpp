#include "platform/dirs.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

std::optional<std::filesystem::path> env_dir(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::filesystem::path(value);
}

}  // namespace

std::optional<std::filesystem::path> home_dir() {
  return env_dir("HOME");
}

std::optional<std::filesystem::path> config_dir() {
  if (auto base = env_dir("XDG_CONFIG_HOME")) return *base / "orvane-ide";
  if (auto home = home_dir()) return *home / ".config" / "orvane-ide";
  return std::nullopt;
}

std::optional<std::filesystem::path> data_dir() {
  if (auto base = env_dir("XDG_DATA_HOME")) return *base / "orvane-ide";
  if (auto home = home_dir()) return *home / ".local" / "share" / "orvane-ide";
  return std::nullopt;
}

Result<void> ensure_private_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return {};
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    std::filesystem::create_directories(dir.parent_path(), ec);
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return err("Can't create the folder " + dir.string() + ": " + std::strerror(errno) + ".");
  }
  return {};
}

}  // namespace platform
