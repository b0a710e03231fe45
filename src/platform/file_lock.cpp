/*
 * Holds a flock for as long as the object keeps its descriptor open; fd_ is -1 when nothing is
 * held.
 */
#include "platform/file_lock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

FileLock::FileLock(const std::filesystem::path& path)
    : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)) {
  if (fd_ < 0) return;
  // A wait cut short by a signal starts again.
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    ::close(fd_);
    fd_ = -1;
    return;
  }
}

FileLock FileLock::beside(const std::filesystem::path& file) {
  return FileLock(file.parent_path() / ("." + file.filename().string() + ".lock"));
}

// The emptied source then closes nothing, so the lock has one owner.
FileLock::FileLock(FileLock&& other) noexcept : fd_(other.fd_) {
  other.fd_ = -1;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor lets the lock go
}

}  // namespace platform
