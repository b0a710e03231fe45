/*
 * Renames through the renameat2 system call with RENAME_NOREPLACE, so the kernel checks for an
 * existing target and renames in one step. Both entry points share a helper that yields an errno
 * value; they differ only on EXDEV, which one reports as an error and the other answers by
 * copying. Creating an empty file and comparing two paths stand apart from that flow.
 */
#include "platform/rename.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/copies.h"

namespace platform {

namespace {

std::atomic<bool> renames_cross_devices{false};

// 0 when `from` was renamed to `to`, else the reason.
int renamed(const std::filesystem::path& from, const std::filesystem::path& to) {
  // The parents are compared as text: with the switch on, a/x to a/y still renames, while a/x to
  // b/x gives EXDEV.
  if (renames_cross_devices.load() && from.parent_path() != to.parent_path()) return EXDEV;
  if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) ==
      0) {
    return 0;
  }
  return errno;
}

}  // namespace

Result<void> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (const int e = renamed(from, to); e != 0) return err(std::strerror(e));
  return {};
}

Result<void> move_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  const int e = renamed(from, to);
  if (e == EXDEV) return move_by_copy(from, to);
  if (e != 0) return err(std::strerror(e));
  return {};
}

void set_renames_cross_devices(bool on) {
  renames_cross_devices.store(on);
}

namespace {

Error system_error() {
  return err(std::strerror(errno));
}

// Closes a descriptor when it goes out of scope.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

Result<void> create_new_file(const std::filesystem::path& path) {
  Fd out{::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666)};
  if (out.fd < 0) return system_error();
  return {};
}

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  struct stat sa {
  }, sb{};
  // A path that can't be examined makes the answer false, even when `a` and `b` are equal.
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace platform
