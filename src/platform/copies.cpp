#include "platform/copies.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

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

}  // namespace

Result<void> copy_new(const fs::path& from, const fs::path& to) {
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

}  // namespace platform
