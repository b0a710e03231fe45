/*
 * Opens a regular file once and serves byte ranges from it through the kept descriptor. The kind
 * and size checks run on that descriptor rather than on the path, so what was checked is what is
 * read later. Owners share one const object, and the last of them to go closes the descriptor.
 */
#include "platform/held_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

Result<std::shared_ptr<const HeldFile>> HeldFile::open(const std::filesystem::path& path,
                                                       size_t max_bytes) {
  const std::string shown = path.filename().string();
  // O_NONBLOCK keeps the open of a FIFO with no writer from waiting before fstat can refuse it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return err("Can't open “" + shown + "”: " + std::strerror(errno) + ".");
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return err("Can't open “" + shown + "”: it is not a regular file.");
  }
  if (static_cast<uintmax_t>(st.st_size) > max_bytes) {
    ::close(fd);
    return err("Can't open “" + shown + "”: the file is too large.");
  }
  return std::shared_ptr<const HeldFile>(
      new HeldFile(fd, static_cast<uint64_t>(st.st_size), shown));
}

HeldFile::~HeldFile() {
  ::close(fd_);
}

Result<std::string> HeldFile::read(uint64_t offset, size_t size) const {
  std::string data(size, '\0');
  size_t done = 0;
  while (done < size) {
    // pread carries its own offset, so owners sharing the descriptor don't move each other's
    // position.
    const ssize_t n =
        ::pread(fd_, data.data() + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return err("Can't read “" + shown_ + "”: " + std::strerror(errno) + ".");
    if (n == 0) return err("Can't read “" + shown_ + "”: it is shorter than it was.");
    done += static_cast<size_t>(n);
  }
  return data;
}

}  // namespace platform
