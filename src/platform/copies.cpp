#include "platform/copies.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <initializer_list>
#include <system_error>

#include "core/split.h"
#include "platform/dirs.h"
#include "platform/fs.h"
#include "platform/rename.h"
#include "platform/temporaries.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

Error system_error(int e) {
  return err(std::strerror(e));
}

Result<void> copy_unseen(const fs::path& from, const fs::path& to);

// Fills the new folder `to` with what the folder `from` holds, then gives it the
// permission bits of `mode` (last: a read-only folder takes no entries) and flushes it.
Result<void> copy_folder_unseen(const fs::path& from, mode_t mode, const fs::path& to) {
  // An unreadable folder lists nothing: it is not copied as an empty one.
  if (::access(from.c_str(), R_OK | X_OK) != 0) return system_error(errno);
  if (::mkdir(to.c_str(), 0700) != 0) return system_error(errno);
  for (ListedEntry& entry : list_folder(from.string())) {
    // A writer's temporary is never whole; a live writer renames it into place itself.
    if (temporary_writer(entry.name)) continue;
    ORV_TRY(copy_unseen(from / entry.name, to / entry.name));
  }
  if (::chmod(to.c_str(), mode & 07777) != 0 || !sync_dir(to)) return system_error(errno);
  return {};
}

// Copies `from` to `to` in a place no one looks at until the whole copy is renamed.
Result<void> copy_unseen(const fs::path& from, const fs::path& to) {
  struct stat st;
  if (::lstat(from.c_str(), &st) != 0) return system_error(errno);
  if (S_ISDIR(st.st_mode)) return copy_folder_unseen(from, st.st_mode, to);
  if (!S_ISLNK(st.st_mode)) return copy_file_unseen(from, to);
  std::error_code ec;
  const fs::path link = fs::read_symlink(from, ec);
  if (!ec) fs::create_symlink(link, to, ec);
  if (ec) return err(ec.message());
  return {};
}

// The folder of the notes of copies under way.
std::optional<fs::path> notes_dir() {
  const std::optional<fs::path> config = config_dir();
  if (!config) return std::nullopt;
  return *config / "copies";
}

// A copy or move under way, noted from construction to destruction: the paths, NUL
// after each, whose temporaries this process makes. Written without a flush, since only a
// kill of the process, which loses nothing written, is to be outlived; a note that
// cannot be made leaves the copy unnoted, as it was before notes.
class CopyNote {
 public:
  CopyNote(std::initializer_list<fs::path> entries) {
    const std::optional<fs::path> dir = notes_dir();
    if (!dir || !ensure_private_dir(*dir).ok()) return;
    static std::atomic<unsigned> counter{0};
    const fs::path note = *dir / (std::to_string(::getpid()) + "." + std::to_string(counter++));
    const int fd = ::open(note.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::string text;
    for (const fs::path& entry : entries) {
      // Absolute: a start runs in another working folder.
      std::error_code ec;
      text += fs::absolute(entry, ec).string();
      text += '\0';
    }
    const bool written = write_all(fd, text);
    ::close(fd);
    if (written) {
      note_ = note;
    } else {
      ::unlink(note.c_str());
    }
  }
  ~CopyNote() {
    if (!note_.empty()) ::unlink(note_.c_str());
  }
  CopyNote(const CopyNote&) = delete;
  CopyNote& operator=(const CopyNote&) = delete;

 private:
  fs::path note_;
};

Result<void> copy_new_unnoted(const fs::path& from, const fs::path& to) {
  struct stat st;
  if (::lstat(from.c_str(), &st) != 0) return system_error(errno);
  // A file goes through its own temporary; a link is made whole by one call.
  if (!S_ISDIR(st.st_mode)) {
    if (S_ISLNK(st.st_mode)) return copy_unseen(from, to);
    return copy_file_new(from, to);
  }
  // Refused before anything is copied, not after a long copy.
  struct stat taken;
  if (::lstat(to.c_str(), &taken) == 0) return system_error(EEXIST);
  remove_dead_writers_temporaries(to);
  const fs::path temp = temp_sibling(to);
  Result<void> copied = copy_folder_unseen(from, st.st_mode, temp);
  if (copied.ok()) copied = rename_no_replace(temp, to);
  if (!copied.ok()) {
    // The temporary is this copy's own: no one else put anything there.
    remove_temporary(temp);
    return copied;
  }
  // The name lasts once the folder is flushed; the copy is whole either way.
  sync_folder(to);
  return {};
}

// The pid of a note's name "<pid>.<n>"; none for any other name.
std::optional<pid_t> note_writer(std::string_view name) {
  const std::vector<std::string_view> parts = core::split(name, ".");
  if (parts.size() != 2 || parts[0].empty() || parts[1].empty() || parts[0].size() > 9)
    return std::nullopt;
  for (const std::string_view part : parts)
    if (part.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  pid_t pid = 0;
  std::from_chars(parts[0].data(), parts[0].data() + parts[0].size(), pid);
  return pid;
}

// Removes the temporaries `pid` made of `entry`: a name that writer gives, and no other.
void remove_temporaries_of(const fs::path& entry, pid_t pid) {
  if (!entry.is_absolute() || !entry.has_filename()) return;
  const std::string prefix = "." + entry.filename().string() + ".";
  for (const ListedEntry& listed : list_folder(entry.parent_path().string())) {
    if (temp_owner(listed.name, prefix, kTempSuffix) == pid)
      remove_temporary(entry.parent_path() / listed.name);
  }
}

// A note is a few paths; anything larger is no note a copy wrote.
constexpr size_t kMaxNoteBytes = size_t{64} << 10;

}  // namespace

Result<void> copy_new(const fs::path& from, const fs::path& to) {
  const CopyNote note{to};
  return copy_new_unnoted(from, to);
}

Result<void> move_by_copy(const fs::path& from, const fs::path& to) {
  // The source's temporary is the folder renamed out of sight.
  const CopyNote note{to, from};
  ORV_TRY(copy_new_unnoted(from, to));
  struct stat st;
  if (::lstat(from.c_str(), &st) != 0) return {};
  fs::path gone = from;
  if (S_ISDIR(st.st_mode)) {
    gone = temp_sibling(from);
    if (Result<void> renamed = rename_no_replace(from, gone); !renamed) {
      return err("The copy is in place, but the original can't be removed: " + renamed.message() +
                 ".");
    }
  } else if (::unlink(from.c_str()) != 0) {
    return err("The copy is in place, but the original can't be removed: " +
               std::string(std::strerror(errno)) + ".");
  }
  sync_folder(from);
  remove_temporary(gone);
  return {};
}

void remove_killed_copies_leftovers(const fs::path& config_dir) {
  const fs::path dir = config_dir / "copies";
  for (const ListedEntry& listed : list_folder(dir.string())) {
    const std::optional<pid_t> writer = note_writer(listed.name);
    if (!writer || process_exists(*writer)) continue;
    const fs::path note = dir / listed.name;
    Result<std::string> text = read_file(note, kMaxNoteBytes);
    if (text.ok()) {
      for (const std::string_view entry : core::split(*text, std::string_view("\0", 1)))
        if (!entry.empty()) remove_temporaries_of(fs::path(std::string(entry)), *writer);
    }
    ::unlink(note.c_str());
  }
}

}  // namespace platform
