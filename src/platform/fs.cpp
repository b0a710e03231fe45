#include "platform/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/digest.h"
#include "platform/dirs.h"
#include "platform/rename.h"
#include "platform/temporaries.h"

namespace platform {
namespace {

std::string reason(int e) {
  return std::strerror(e);
}

FileStamp stamp_of(const struct stat& st) {
  return FileStamp{st.st_dev, st.st_ino, st.st_size,
                   std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// The files `set_aside_if_unusable` looked at, with the stamp each had when it was last
// found usable or written by this process (none: missing then). A file still at its stamp
// needs no second look. Never destroyed: a write may still run while the program exits.
struct CheckedFiles {
  std::mutex mutex;
  std::unordered_map<std::string, std::optional<FileStamp>> stamps;
};

CheckedFiles& checked_files() {
  static CheckedFiles& files = *new CheckedFiles();
  return files;
}

// Records what this process wrote to a file that is checked before its writes.
void note_written(const std::filesystem::path& file, const FileStamp& stamp) {
  CheckedFiles& files = checked_files();
  std::lock_guard lock(files.mutex);
  auto it = files.stamps.find(file.string());
  if (it != files.stamps.end()) it->second = stamp;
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

// Every temporary of `file` starts with this: see temporaries.h.
std::string temp_prefix(const std::filesystem::path& file) {
  return "." + file.filename().string() + ".";
}

// The same name with another suffix.
std::filesystem::path with_suffix(const std::filesystem::path& temp, std::string_view from,
                                  std::string_view to) {
  std::string name = temp.filename().string();
  name.replace(name.size() - from.size(), from.size(), to);
  return temp.parent_path() / name;
}

bool same_content(const std::filesystem::path& a, const std::filesystem::path& b) {
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  if (sa.st_size != sb.st_size) return false;
  Result<std::string> da = read_file(a);
  Result<std::string> db = da.ok() ? read_file(b) : da;
  return da.ok() && db.ok() && *da == *db;
}

// The private folder of the state folder where the old content of `file` is kept while
// it is written in place, when its own folder takes no new entries; named after the
// file's path, so that the next open of the file finds what a killed write left there.
std::optional<std::filesystem::path> kept_elsewhere(const std::filesystem::path& file) {
  const std::optional<std::filesystem::path> state = config_dir();
  if (!state) return std::nullopt;
  std::error_code ec;
  std::filesystem::path real = std::filesystem::canonical(file, ec);
  if (ec) real = std::filesystem::absolute(file, ec).lexically_normal();
  return *state / "kept" / sha256_hex(real.string()).substr(0, 32);
}

// What writers that no longer run left beside `file` (or for it in the state folder):
// a temporary that was being written (the file itself is whole then), and kept copies
// of an earlier content.
struct Leftovers {
  std::vector<std::filesystem::path> temporaries;
  std::vector<std::filesystem::path> kept;
};

void find_leftovers(const std::filesystem::path& folder, const std::string& prefix,
                    Leftovers& found) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(prefix)) continue;
    if (auto owner = temp_owner(name, prefix, kTempSuffix); owner && !process_exists(*owner)) {
      found.temporaries.push_back(it->path());
    } else if (auto keeper = temp_owner(name, prefix, kKeptSuffix);
               keeper && !process_exists(*keeper)) {
      found.kept.push_back(it->path());
    }
  }
}

Leftovers leftovers_of_dead_writers(const std::filesystem::path& file) {
  const std::string prefix = temp_prefix(file);
  Leftovers found;
  find_leftovers(file.parent_path().empty() ? "." : file.parent_path(), prefix, found);
  if (const auto elsewhere = kept_elsewhere(file)) find_leftovers(*elsewhere, prefix, found);
  // The oldest first: after several interrupted writes it holds what the file had
  // before the first of them.
  const auto modified = [](const std::filesystem::path& p) {
    struct stat st;
    if (::stat(p.c_str(), &st) != 0) return std::pair<std::int64_t, long>{0, 0};
    return std::pair<std::int64_t, long>{st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  };
  std::sort(found.kept.begin(), found.kept.end(), [&](const auto& a, const auto& b) {
    return std::pair(modified(a), a) < std::pair(modified(b), b);
  });
  return found;
}

// A kept copy of `file` in the state folder takes its folder there with it when it goes.
void remove_kept_copy(const std::filesystem::path& copy, const std::filesystem::path& file) {
  ::unlink(copy.c_str());
  if (copy.parent_path() == kept_elsewhere(file)) ::rmdir(copy.parent_path().c_str());
}

// A kept copy goes only once the file holds that content again: until then it may be
// all that is left of the file.
void remove_stale_temporaries(const std::filesystem::path& file) {
  Leftovers left = leftovers_of_dead_writers(file);
  for (const auto& temp : left.temporaries) remove_temporary(temp);
  for (const auto& kept : left.kept) {
    if (same_content(kept, file)) remove_kept_copy(kept, file);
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

Error failed(const std::string& shown, int e) {
  return err("Can't write “" + shown + "”: " + reason(e) + ".");
}

// Flushes `data` to a temporary sibling and renames it over `file`. `fd` is the open
// temporary `tmp`; it is closed here. Returns the stamp the file has then.
Result<FileStamp> finish_replace(int fd, const std::filesystem::path& tmp,
                                 const std::filesystem::path& file, std::string_view data,
                                 std::optional<mode_t> mode, const std::string& shown) {
  struct stat st;
  bool ok = (!mode || ::fchmod(fd, *mode) == 0) && write_all(fd, data) && ::fsync(fd) == 0 &&
            ::fstat(fd, &st) == 0;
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
  return stamp_of(st);
}

// A whole copy of `data` named after `file` in the folder of `file`, flushed with that
// folder before it takes its ".old" name, so that a copy under that name is never
// partial. `error` is the reason when it fails.
Result<std::filesystem::path> keep_copy_at(const std::filesystem::path& file, std::string_view data,
                                           int& error) {
  std::filesystem::path temp = temp_sibling(file);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = errno;
    return err(reason(error));
  }
  bool ok = write_all(fd, data) && ::fsync(fd) == 0;
  int e = errno;
  ok = ::close(fd) == 0 && ok;
  const std::filesystem::path kept = with_suffix(temp, kTempSuffix, kKeptSuffix);
  if (ok && ::rename(temp.c_str(), kept.c_str()) != 0) {
    ok = false;
    e = errno;
  }
  if (ok && !sync_folder(file)) {
    e = errno;
    ok = false;
    ::unlink(kept.c_str());
  }
  if (!ok) {
    ::unlink(temp.c_str());
    error = e;
    return err(reason(e));
  }
  return kept;
}

// The old content of `file` kept whole beside it, or, when its folder takes no new
// entries (a shared file in a folder of root's), in the state folder.
Result<std::filesystem::path> keep_copy(const std::filesystem::path& file, std::string_view data) {
  int error = 0;
  Result<std::filesystem::path> beside = keep_copy_at(file, data, error);
  if (beside.ok() || (error != EACCES && error != EPERM)) return beside;
  const std::optional<std::filesystem::path> elsewhere = kept_elsewhere(file);
  if (!elsewhere || !ensure_private_dir(*elsewhere).ok()) return beside;
  // The folders may be new: their entries last once their parents are flushed.
  if (!sync_folder(*elsewhere) || !sync_folder(elsewhere->parent_path())) return beside;
  Result<std::filesystem::path> kept = keep_copy_at(*elsewhere / file.filename(), data, error);
  if (!kept.ok()) ::rmdir(elsewhere->c_str());
  return kept.ok() ? kept : beside;
}

// How a kept copy is named to the user: by its name beside the file, else in full.
std::string copy_shown(const std::filesystem::path& copy, const std::filesystem::path& file) {
  return copy.parent_path() == file.parent_path() ? copy.filename().string() : copy.string();
}

bool rewrite(int fd, std::string_view data) {
  return ::lseek(fd, 0, SEEK_SET) == 0 && ::ftruncate(fd, 0) == 0 && write_all(fd, data) &&
         ::fsync(fd) == 0;
}

// Overwrites `file` itself, so its inode and every hard link stay. The old content is
// first kept whole in a flushed sibling (or in the state folder), and the file is not
// touched when that fails; the copy goes once the new content is on disk. A failed write puts the
// old content back; a writer killed part way leaves the sibling, which the next open names.
Result<FileStamp> write_in_place(const std::filesystem::path& file, std::string_view data,
                                 std::optional<mode_t> mode, const std::string& shown) {
  Result<std::string> old = read_file(file);
  if (!old.ok()) return err("Can't write “" + shown + "”: its old content can't be read.");
  Result<std::filesystem::path> copy = keep_copy(file, *old);
  if (!copy.ok()) {
    return err("Can't write “" + shown + "”: its old content can't be kept beside it (" +
               copy.message() + ").");
  }
  int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    remove_kept_copy(*copy, file);
    return failed(shown, e);
  }
  struct stat st;
  bool ok = (!mode || ::fchmod(fd, *mode) == 0) && rewrite(fd, data) && ::fstat(fd, &st) == 0;
  int e = errno;
  bool restored = !ok && rewrite(fd, *old);
  ok = ::close(fd) == 0 && ok;
  if (ok || restored) remove_kept_copy(*copy, file);
  if (ok) return stamp_of(st);
  if (restored) return failed(shown, e);
  return err("Can't write “" + shown + "”: " + reason(e) + ". Its old content is in “" +
             copy_shown(*copy, file) + "”.");
}

// A device, FIFO or socket the path leads to is written as it is, never replaced: a
// state file linked to /dev/null stays switched off, and /dev/null stays a device.
Result<void> write_through(const std::filesystem::path& file, std::string_view data,
                           const std::string& shown) {
  // Not blocking on a FIFO without a reader, nor on one that is full. Either is said as
  // what it is: the system's words for them ("No such device or address", "Resource
  // temporarily unavailable") tell the user nothing.
  const auto unread_fifo = [&] {
    return err("Can't write “" + shown + "”: it is a FIFO that nothing reads from.");
  };
  int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    struct stat st;
    if (e == ENXIO && ::stat(file.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) return unread_fifo();
    return failed(shown, e);
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) {
    ::close(fd);
    return err("Can't write “" + shown + "”: it is not a regular file.");
  }
  bool ok = write_all(fd, data);
  int e = errno;
  ok = ::close(fd) == 0 && ok;
  if (!ok && e == EAGAIN && S_ISFIFO(st.st_mode)) return unread_fifo();
  if (!ok) return failed(shown, e);
  return {};
}

// Writes the regular or missing `file` (`st` its status when it `exists`); returns the
// stamp the written file has.
Result<FileStamp> write_regular(const std::filesystem::path& file, const struct stat& st,
                                bool exists, std::string_view data,
                                std::optional<mode_t> new_file_mode, bool private_file,
                                const std::string& shown) {
  remove_stale_temporaries(file);
  std::optional<mode_t> mode = private_file ? std::optional<mode_t>(0600) : new_file_mode;
  // In place the mode changes only when it must: the owner may be someone else.
  std::optional<mode_t> in_place_mode;
  if (exists) {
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

// The folder whose writes fail as on a full disk (tests only).
std::mutex full_disk_mutex;
std::optional<std::filesystem::path> full_disk;

bool on_full_disk(const std::filesystem::path& file) {
  std::lock_guard lock(full_disk_mutex);
  if (!full_disk) return false;
  const std::filesystem::path inside = file.lexically_normal().lexically_relative(*full_disk);
  return !inside.empty() && *inside.begin() != "..";
}

Result<void> write_file(const std::filesystem::path& target, std::string_view data,
                        std::optional<mode_t> new_file_mode, bool private_file) {
  const std::filesystem::path file = resolve_links(target);
  const std::string shown = shown_name(target);
  if (on_full_disk(file)) return failed(shown, ENOSPC);
  struct stat st;
  const bool exists = ::stat(file.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return err("Can't write “" + shown + "”: it is a folder.");
  // Nothing is ever renamed over what is not a regular file.
  if (exists && !S_ISREG(st.st_mode)) return write_through(file, data, shown);
  Result<FileStamp> written =
      write_regular(file, st, exists, data, new_file_mode, private_file, shown);
  if (!written) return written.error();
  note_written(file, *written);
  return {};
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

namespace {

// Copies what `in` holds to `out` and flushes it.
bool copy_all(int in, int out) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return ::fsync(out) == 0;
    if (!write_all(out, std::string_view(buffer, static_cast<size_t>(n)))) return false;
  }
}

// The regular file a copy reads from, with its status.
struct CopySource {
  int fd;
  struct stat st;
};

Result<CopySource> open_copy_source(const std::filesystem::path& from) {
  // Not blocking on a FIFO: only regular files are copied.
  const int in = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return err(reason(errno));
  struct stat st;
  if (::fstat(in, &st) != 0) {
    const int e = errno;
    ::close(in);
    return err(reason(e));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(in);
    return err("Only files, folders and links can be copied.");
  }
  return CopySource{in, st};
}

// Writes what `in` holds to the new file `to`, flushed, with the permission bits of
// `mode`; nothing is left at `to` when it fails.
Result<void> write_copy(int in, mode_t mode, const std::filesystem::path& to) {
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) return err(reason(errno));
  bool ok = copy_all(in, out) && ::fchmod(out, mode & 07777) == 0;
  int e = errno;
  if (::close(out) != 0 && ok) {
    ok = false;
    e = errno;
  }
  if (ok) return {};
  ::unlink(to.c_str());
  return err(reason(e));
}

}  // namespace

Result<void> copy_file_unseen(const std::filesystem::path& from, const std::filesystem::path& to) {
  Result<CopySource> source = open_copy_source(from);
  if (!source.ok()) return source.error();
  Result<void> written = write_copy(source->fd, source->st.st_mode, to);
  ::close(source->fd);
  return written;
}

Result<void> copy_file_new(const std::filesystem::path& from, const std::filesystem::path& to) {
  Result<CopySource> source = open_copy_source(from);
  if (!source.ok()) return source.error();
  // Refused before any byte is copied, not after a long copy.
  struct stat taken;
  if (::lstat(to.c_str(), &taken) == 0) {
    ::close(source->fd);
    return err(reason(EEXIST));
  }
  remove_stale_temporaries(to);
  const std::filesystem::path tmp = temp_sibling(to);
  Result<void> written = write_copy(source->fd, source->st.st_mode, tmp);
  ::close(source->fd);
  if (!written.ok()) return written;
  if (Result<void> placed = rename_no_replace(tmp, to); !placed) {
    ::unlink(tmp.c_str());
    return placed;
  }
  // The name lasts once the folder is flushed; the copy is whole either way.
  sync_folder(to);
  return {};
}

Result<void> write_file_atomic(const std::filesystem::path& target, std::string_view data,
                               std::optional<mode_t> new_file_mode) {
  return write_file(target, data, new_file_mode, false);
}

Result<void> write_private_file(const std::filesystem::path& target, std::string_view data) {
  return write_file(target, data, std::nullopt, true);
}

std::string failure_reason(std::string_view message, std::string_view name) {
  constexpr std::string_view kNameEnd = "”: ";
  if (size_t at = message.find(kNameEnd); at != std::string_view::npos)
    message.remove_prefix(at + kNameEnd.size());
  if (message.ends_with('.')) message.remove_suffix(1);
  std::string reason(message);
  if (reason.starts_with("it ")) reason.replace(0, 2, std::string(name));
  return reason;
}

void simulate_full_disk(std::optional<std::filesystem::path> folder) {
  std::lock_guard lock(full_disk_mutex);
  full_disk = folder ? std::optional(folder->lexically_normal()) : std::nullopt;
}

std::optional<FileStamp> file_stamp(const std::filesystem::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return stamp_of(st);
}

namespace {

// A file opened for reading with its status; anything but a regular file is refused
// before a byte is read (a FIFO would block, a device never end).
struct OpenedForReading {
  int fd;
  struct stat st;
};

Result<OpenedForReading> open_regular_file(const std::filesystem::path& path,
                                           const std::string& shown) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return err("Can't open “" + shown + "”: " + reason(errno) + ".");
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return err("Can't open “" + shown + "”: it is not a regular file.");
  }
  return OpenedForReading{fd, st};
}

}  // namespace

Result<std::string> read_file(const std::filesystem::path& path, size_t max_bytes) {
  const std::string shown = path.filename().string();
  Result<OpenedForReading> opened = open_regular_file(path, shown);
  if (!opened.ok()) return opened.error();
  const int fd = opened->fd;
  const struct stat& st = opened->st;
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

Result<std::string> read_file_head(const std::filesystem::path& path, size_t max_bytes) {
  const std::string shown = path.filename().string();
  Result<OpenedForReading> opened = open_regular_file(path, shown);
  if (!opened.ok()) return opened.error();
  const int fd = opened->fd;
  const struct stat& st = opened->st;
  std::string data(std::min(max_bytes, static_cast<size_t>(st.st_size)), '\0');
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(fd);
      return err("Can't read “" + shown + "”: " + reason(e) + ".");
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  data.resize(done);
  return data;
}

std::optional<std::filesystem::path> interrupted_save_copy(const std::filesystem::path& file) {
  const std::filesystem::path real = resolve_links(file);
  for (const auto& kept : leftovers_of_dead_writers(real).kept) {
    if (!same_content(kept, real)) return kept;
  }
  return std::nullopt;
}

bool remove_copy_if_held(const std::filesystem::path& copy, const std::filesystem::path& file) {
  const std::filesystem::path real = resolve_links(file);
  if (!same_content(copy, real)) return false;
  remove_kept_copy(copy, real);
  return true;
}

namespace {

// What was set aside and not yet taken. Never destroyed: a writer may still run while the
// program exits.
struct SetAsides {
  std::mutex mutex;
  std::vector<SetAside> waiting;
};

SetAsides& set_asides() {
  static SetAsides& all = *new SetAsides();
  return all;
}

}  // namespace

void note_set_aside(std::filesystem::path file, std::filesystem::path aside) {
  SetAsides& all = set_asides();
  std::lock_guard lock(all.mutex);
  all.waiting.push_back({std::move(file), std::move(aside)});
}

std::vector<SetAside> take_set_asides() {
  SetAsides& all = set_asides();
  std::lock_guard lock(all.mutex);
  return std::exchange(all.waiting, {});
}

std::optional<std::filesystem::path> set_aside_invalid(const std::filesystem::path& path) {
  std::filesystem::path aside = path;
  aside += ".invalid";
  // An earlier set-aside copy is a file the user had too: the next one takes a free name.
  for (int n = 1; n < 10000; ++n) {
    if (rename_no_replace(path, aside).ok()) {
      note_set_aside(path, aside);
      return aside;
    }
    struct stat taken;
    if (::lstat(aside.c_str(), &taken) != 0) return std::nullopt;
    aside = path;
    aside += ".invalid." + std::to_string(n);
  }
  return std::nullopt;
}

void set_aside_if_unusable(const std::filesystem::path& path, size_t max_bytes,
                           const std::function<bool(std::string_view)>& usable) {
  const std::string key = resolve_links(path).string();
  CheckedFiles& files = checked_files();
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    // Its first write makes it: what this process writes is usable.
    if (errno == ENOENT) {
      std::lock_guard lock(files.mutex);
      files.stamps.try_emplace(key);
    }
    return;
  }
  // A link to a device (a file switched off) holds nothing to keep.
  if (!S_ISREG(st.st_mode)) return;
  const FileStamp stamp = stamp_of(st);
  {
    // Unchanged since it was found usable or written here: reading it again would cost
    // each save the time of a parse.
    std::lock_guard lock(files.mutex);
    auto it = files.stamps.find(key);
    if (it != files.stamps.end() && it->second == stamp &&
        static_cast<uintmax_t>(stamp.size) <= max_bytes) {
      return;
    }
  }
  Result<std::string> data = read_file(path, max_bytes);
  const bool keep = data.ok() && usable(*data);
  {
    std::lock_guard lock(files.mutex);
    files.stamps[key] = keep ? std::optional<FileStamp>(stamp) : std::nullopt;
  }
  if (!keep) set_aside_invalid(path);
}

}  // namespace platform
