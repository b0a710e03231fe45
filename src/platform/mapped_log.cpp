/*
 * Appends text to a file by copying it into a shared memory mapping. The file is kept longer than
 * its text: capacity_ is the length of both file and mapping, size_ the part written. append calls
 * grow only when the text doesn't fit, and close cuts the file back to size_. There is no locking,
 * so callers on several threads must take turns.
 */
#include "platform/mapped_log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {

namespace {

char* map(int fd, size_t bytes) {
  // MAP_SHARED is what makes the copied bytes appear in the file; a private mapping would keep
  // them in this process.
  void* at = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return at == MAP_FAILED ? nullptr : static_cast<char*>(at);
}

}  // namespace

Result<MappedLog> MappedLog::open(const std::filesystem::path& path, size_t reserve) {
  MappedLog log;
  log.fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (log.fd_ < 0) return err(std::strerror(errno));
  // On failure the destructor of `log` closes the descriptor, after the message has been built
  // from errno.
  if (!log.grow(std::max<size_t>(reserve, 1))) return err(std::strerror(errno));
  return log;
}

MappedLog::MappedLog(MappedLog&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      base_(std::exchange(other.base_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      size_(std::exchange(other.size_, 0)) {}

MappedLog& MappedLog::operator=(MappedLog&& other) noexcept {
  if (this != &other) {
    // Finishes the log held so far, trimming its file, before its descriptor and mapping are
    // overwritten.
    close();
    fd_ = std::exchange(other.fd_, -1);
    base_ = std::exchange(other.base_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

MappedLog::~MappedLog() {
  close();
}

bool MappedLog::append(std::string_view text) {
  if (size_ + text.size() > capacity_ && !grow(size_ + text.size())) return false;
  std::memcpy(base_ + size_, text.data(), text.size());
  size_ += text.size();
  return true;
}

// The file grows by doubling; its new pages are holes until written.
bool MappedLog::grow(size_t needed) {
  // Starts from at least 4096, since doubling zero would never end. With capacity 4096, size 4000
  // and 200 bytes to add, 4200 are needed and the result is 8192.
  size_t capacity = std::max(capacity_, size_t{4096});
  while (capacity < needed) capacity *= 2;
  // The file must be extended before it is mapped: writing to a mapped page beyond its end raises
  // SIGBUS.
  if (::ftruncate(fd_, static_cast<off_t>(capacity)) != 0) return false;
  char* base = map(fd_, capacity);
  if (!base) return false;
  // The old mapping goes only once the new one exists, so a failure leaves base_ and capacity_
  // usable.
  if (base_) ::munmap(base_, capacity_);
  base_ = base;
  capacity_ = capacity;
  return true;
}

void MappedLog::close() {
  if (base_) ::munmap(base_, capacity_);
  if (fd_ >= 0) {
    // What lies past the text is not part of the log.
    (void)::ftruncate(fd_, static_cast<off_t>(size_));
    ::close(fd_);
  }
  // Marks the log as closed, so that closing again does nothing.
  base_ = nullptr;
  fd_ = -1;
}

}  // namespace platform
