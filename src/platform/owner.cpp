/*
 * Compares a file's owner with the effective user id, which governs file access.
 */
#include "platform/owner.h"

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool owned_by_this_account(const std::filesystem::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  return st.st_uid == ::geteuid();
}

}  // namespace platform
