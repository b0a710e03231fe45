/*
 * Finds the program's folders from the environment and creates folders closed to other users. The
 * lookups only build paths, so a caller that writes there must first create the folder with one of
 * the two functions at the end.
 */
#include "platform/dirs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// A variable set to nothing counts as unset, so the caller falls back to its next choice.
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
  // An existing folder is accepted with the mode it has.
  if (std::filesystem::is_directory(dir, ec)) return {};
  // Each missing parent is made the same way: a folder above the private one that
  // anyone may list would show the names of what it holds.
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    (void)ensure_private_dir(dir.parent_path());
  }
  // A parent that could not be made shows up here as this call's error. EEXIST passes because
  // another process may have made the folder since the check.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return err("Can't create the folder " + dir.string() + ": " + std::strerror(errno) + ".");
  }
  return {};
}

Result<void> keep_dir_private(const std::filesystem::path& dir) {
  ORV_TRY(ensure_private_dir(dir));
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return err("Can't use the folder " + dir.string() + ": " + std::strerror(errno) + ".");
  }
  // Clears only the bits of group and others: 0755 becomes 0700. Another user's folder is left as
  // it is.
  if ((st.st_mode & 077) != 0 && st.st_uid == ::geteuid() &&
      ::chmod(dir.c_str(), st.st_mode & 07700) != 0) {
    return err("Can't make the folder " + dir.string() + " private: " + std::strerror(errno) + ".");
  }
  return {};
}

}  // namespace platform
