#include "platform/fs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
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

constexpr std::string_view kTempSuffix = ".tmp";

// ".<name>.<pid>.<n>.tmp": the pid lets a later writer tell a live writer's temporary
// from one an interrupted writer left behind.
std::string temp_prefix(const std::filesystem::path& file) {
  return "." + file.filename().string() + ".";
}

std::filesystem::path temp_sibling(const std::filesystem::path& file) {
  static std::atomic<unsigned> counter{0};
  std::string name = temp_prefix(file) + std::to_string(::getpid()) + "." +
                     std::to_string(counter++) + std::string(kTempSuffix);
  return file.parent_path() / name;
}

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The pid in the name of a temporary of the file whose temporaries start with `prefix`.
std::optional<pid_t> temp_owner(std::string_view entry, std::string_view prefix) {
  if (!entry.starts_with(prefix) || !entry.ends_with(kTempSuffix)) return std::nullopt;
  std::string_view middle =
      entry.substr(prefix.size(), entry.size() - prefix.size() - kTempSuffix.size());
  size_t dot = middle.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view pid = middle.substr(0, dot);
  if (!all_digits(pid) || !all_digits(middle.substr(dot + 1)) || pid.size() > 9) {
    return std::nullopt;
  }
  pid_t value = 0;
  std::from_chars(pid.data(), pid.data() + pid.size(), value);
  return value;
}

bool process_exists(pid_t pid) {
  return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

void remove_stale_temporaries(const std::filesystem::path& file) {
  const std::string prefix = temp_prefix(file);
  const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::optional<pid_t> owner = temp_owner(name, prefix);
    if (owner && !process_exists(*owner)) ::unlink(it->path().c_str());
  }
}

// Root passes every permission check, so a file or folder without any write bit counts
// as protected too: the user marked it so.
bool may_write(const std::filesystem::path& path, const struct stat& st) {
  return (st.st_mode & 0222) != 0 && ::access(path.c_str(), W_OK) == 0;
}

bool folder_takes_entries(const std::filesystem::path& file) {
  const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
  struct stat st;
  return ::stat(folder.c_str(), &st) == 0 && may_write(folder, st);
}

// How the target appears in messages: its name, without "." or ".." detours.
std::string shown_name(const std::filesystem::path& target) {
  std::filesystem::path normal = target.lexically_normal();
  std::string name = normal.filename().string();
  return name.empty() ? normal.string() : name;
}

Result<void> failed(const std::string& shown, int e) {
  return err("Can't write “" + shown + "”: " + reason(e) + ".");
}

// Flushes `data` to a temporary sibling and renames it over `file`. `fd` is the open
// temporary `tmp`; it is closed here.
Result<void> finish_replace(int fd, const std::filesystem::path& tmp,
                            const std::filesystem::path& file, std::string_view data,
                            std::optional<mode_t> mode, const std::string& shown) {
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
    return failed(shown, e);
  }
  return {};
}

// A copy of `data` in a new temporary sibling of `file`, flushed; none when the folder
// takes no new entries.
std::optional<std::filesystem::path> keep_copy(const std::filesystem::path& file,
                                               std::string_view data) {
  std::filesystem::path copy = temp_sibling(file);
  int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::nullopt;
  bool ok = write_all(fd, data) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    ::unlink(copy.c_str());
    return std::nullopt;
  }
  return copy;
}

bool rewrite(int fd, std::string_view data) {
  return ::lseek(fd, 0, SEEK_SET) == 0 && ::ftruncate(fd, 0) == 0 && write_all(fd, data) &&
         ::fsync(fd) == 0;
}

// Overwrites `file` itself, so its inode and every hard link stay. The old content is
// kept in memory and in a flushed sibling until the new content is on disk; a failed
// write puts it back.
Result<void> write_in_place(const std::filesystem::path& file, std::string_view data,
                            std::optional<mode_t> mode, const std::string& shown) {
  Result<std::string> old = read_file(file);
  if (!old.ok()) return err("Can't write “" + shown + "”: its old content can't be read.");
  std::optional<std::filesystem::path> copy = keep_copy(file, *old);
  int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    if (copy) ::unlink(copy->c_str());
    return failed(shown, e);
  }
  bool ok = (!mode || ::fchmod(fd, *mode) == 0) && rewrite(fd, data);
  int e = errno;
  bool restored = !ok && rewrite(fd, *old);
  ok = ::close(fd) == 0 && ok;
  if (copy && (ok || restored)) ::unlink(copy->c_str());
  if (ok) return {};
  if (restored || !copy) return failed(shown, e);
  return err("Can't write “" + shown + "”: " + reason(e) + ". Its old content is in “" +
             copy->filename().string() + "”.");
}

Result<void> write_file(const std::filesystem::path& target, std::string_view data,
                        std::optional<mode_t> new_file_mode, bool private_file) {
  const std::filesystem::path file = resolve_links(target);
  const std::string shown = shown_name(target);
  remove_stale_temporaries(file);
  struct stat st;
  const bool exists = ::stat(file.c_str(), &st) == 0;
  std::optional<mode_t> mode = private_file ? std::optional<mode_t>(0600) : new_file_mode;
  // In place the mode changes only when it must: the owner may be someone else.
  std::optional<mode_t> in_place_mode;
  if (exists) {
    if (S_ISDIR(st.st_mode)) return err("Can't write “" + shown + "”: it is a folder.");
    if (!may_write(file, st)) return err("Can't write “" + shown + "”: it is read-only.");
    if (!private_file) mode = st.st_mode & 07777;
    if (*mode != (st.st_mode & 07777)) in_place_mode = mode;
    if (st.st_nlink > 1 || !folder_takes_entries(file)) {
      return write_in_place(file, data, in_place_mode, shown);
    }
  }
  const std::filesystem::path tmp = temp_sibling(file);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode.value_or(0666));
  if (fd < 0 && exists && (errno == EACCES || errno == EPERM)) {
    return write_in_place(file, data, in_place_mode, shown);
  }
  if (fd < 0) return failed(shown, errno);
  return finish_replace(fd, tmp, file, data, mode, shown);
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
  return write_file(target, data, new_file_mode, false);
}

Result<void> write_private_file(const std::filesystem::path& target, std::string_view data) {
  return write_file(target, data, std::nullopt, true);
}

std::optional<FileStamp> file_stamp(const std::filesystem::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileStamp{st.st_dev, st.st_ino, st.st_size,
                   std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec};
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
  // Refused by its size alone: reading a file only to find it too large would cost as
  // much as reading one that fits.
  if (static_cast<uintmax_t>(st.st_size) > max_bytes) {
    ::close(fd);
    return err("Can't open “" + shown + "”: the file is too large.");
  }
  std::string data;
  data.reserve(static_cast<size_t>(st.st_size));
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
