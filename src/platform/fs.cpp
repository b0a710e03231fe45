#include "platform/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

std::string reason(int e) {
  return std::strerror(e);
}

// Where a write to `target` must land: through symlinks to the file they name.
std::filesystem::path resolve_links(const std::filesystem::path& target) {
  std::filesystem::path p = target;
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(p, ec)) return p;
    std::filesystem::path next = std::filesystem::read_symlink(p, ec);
    if (ec) return p;
    p = next.is_absolute() ? next : p.parent_path() / next;
  }
  return p;
}

std::filesystem::path temp_sibling(const std::filesystem::path& file) {
  static std::atomic<unsigned> counter{0};
  std::string name = "." + file.filename().string() + "." + std::to_string(::getpid()) + "." +
                     std::to_string(counter++) + ".tmp";
  return file.parent_path() / name;
}

}  // namespace

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

Result<void> write_file_atomic(const std::filesystem::path& target, std::string_view data,
                               std::optional<mode_t> new_file_mode) {
  const std::filesystem::path file = resolve_links(target);
  const std::string shown = target.filename().string();
  struct stat st;
  std::optional<mode_t> mode;
  if (::stat(file.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return err("Can't write “" + shown + "”: it is a folder.");
    mode = st.st_mode & 07777;
  } else {
    mode = new_file_mode;
  }
  const std::filesystem::path tmp = temp_sibling(file);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode.value_or(0666));
  if (fd < 0) return err("Can't write “" + shown + "”: " + reason(errno) + ".");
  bool ok = (!mode || ::fchmod(fd, *mode) == 0) && write_all(fd, data) && ::fsync(fd) == 0;
  int e = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    e = errno;
  }
  if (ok && ::rename(tmp.c_str(), file.c_str()) != 0) {
    ok = false;
    e = errno;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    return err("Can't write “" + shown + "”: " + reason(e) + ".");
  }
  return {};
}

Result<std::string> read_file(const std::filesystem::path& path, size_t max_bytes) {
  const std::string shown = path.filename().string();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return err("Can't open “" + shown + "”: " + reason(errno) + ".");
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return err("Can't open “" + shown + "”: it is not a regular file.");
  }
  std::string data;
  char buf[65536];
  for (;;) {
    size_t want = std::min(sizeof buf, max_bytes + 1 - data.size());
    ssize_t n = ::read(fd, buf, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      ::close(fd);
      return err("Can't read “" + shown + "”: " + reason(e) + ".");
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
    if (data.size() > max_bytes) {
      ::close(fd);
      return err("Can't open “" + shown + "”: the file is too large.");
    }
  }
  ::close(fd);
  return data;
}

void set_aside_invalid(const std::filesystem::path& path) {
  std::filesystem::path aside = path;
  aside += ".invalid";
  ::rename(path.c_str(), aside.c_str());
}

}  // namespace platform
