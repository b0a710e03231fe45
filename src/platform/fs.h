// File operations every writer of user files shares: safe replacement (temporary
// sibling, flush, rename; the file's mode kept; a symlink written through to its
// target; devices written through, never replaced; read-only files refused; hard-linked
// files and files in a folder that cannot be written are written in place, their old
// content kept beside them (or in the state folder) first; temporaries of dead writers
// cleared), copies of files, a file's stamp
// for noticing changes by others, bounded reads of regular files, finding what an
// interrupted write in place left, setting an unreadable file aside (once per version
// of the file), and writing all of a buffer to a descriptor.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace platform {

// Replaces `target` with `data`: written to a temporary sibling named after this
// process, flushed and renamed into place. An existing file keeps its mode; a new one
// gets `new_file_mode` (0666 less the umask when none is given). A symlink is followed,
// so the link stays and its target changes. Only a regular file or a missing one is
// replaced: a device, FIFO or socket (a state file linked to /dev/null) is written
// through as it is, a folder refused. A file without write permission is refused
// ("… it is read-only."). A file with several hard links, or in a folder that takes no
// new entries, is written in place so its links and inode stay: its old content is first
// kept whole and flushed in a sibling ".<name>.<pid>.<n>.old" (in a folder the user may
// not add to, under that name in a private folder of the state folder named after the
// file; the write is refused when neither can be made), removed once the new content is
// flushed and put back when the write fails. Temporaries of `target` left by writers
// that no longer run are removed first; a kept copy only when the file holds its content
// again. The folder must exist.
Result<void> write_file_atomic(const std::filesystem::path& target, std::string_view data,
                               std::optional<mode_t> new_file_mode = std::nullopt);

// Copies the regular file `from` (links followed) to the new file `to` with the source's
// permission bits; refuses when anything is at `to`, and refuses FIFOs and devices. The
// copy is written to a temporary sibling, flushed and renamed to `to` without replacing
// anything, so `to` is whole or absent whenever the copy stops; temporaries of `to` left
// by writers that no longer run are removed first.
Result<void> copy_file_new(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies the regular file `from` to the new name `to` directly, flushed, with its
// permission bits; nothing is left at `to` when it fails. For a name no one looks at
// until the copy is whole: inside a folder copy still under its temporary name.
Result<void> copy_file_unseen(const std::filesystem::path& from, const std::filesystem::path& to);

// `write_file_atomic` for a file holding a secret: it ends up 0600 whatever mode it had.
Result<void> write_private_file(const std::filesystem::path& target, std::string_view data);

// The reason in the readers' and writers' error sentence, without the file: "No space
// left on device" out of "Can't write “x.json”: No space left on device."; a reason about
// "it" names `name` instead ("x.json is read-only").
std::string failure_reason(std::string_view message, std::string_view name);

// A full disk for tests: while a folder is set, every write of the two writers above to a
// file under it fails as on a full disk, before anything is made there.
void simulate_full_disk(std::optional<std::filesystem::path> folder);

// What tells one version of a file from another: a write or replacement by anyone
// changes at least one field.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the file `path` names (through symlinks); none when there is no file.
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);

// Reads a regular file of at most `max_bytes` bytes. Reads at most one byte more than
// the limit, so a huge or endless file costs nothing. FIFOs and devices are refused.
Result<std::string> read_file(const std::filesystem::path& path,
                              size_t max_bytes = size_t{64} << 20);

// The first `max_bytes` bytes of a regular file (all of a shorter one); FIFOs and
// devices are refused like read_file's.
Result<std::string> read_file_head(const std::filesystem::path& path, size_t max_bytes);

// Writes all of `data` to the blocking descriptor `fd`, again after an interrupted
// write; false when a write fails or writes nothing.
bool write_all(int fd, std::string_view data);

// The kept copy of `file`'s earlier content that a write in place killed part way left
// beside it (or in the state folder), when the file does not hold that content; none
// otherwise.
std::optional<std::filesystem::path> interrupted_save_copy(const std::filesystem::path& file);

// Removes the kept copy `copy` of `file` when the file holds what it holds: it is no
// longer needed then. Until then it may be the only whole copy of the file's content,
// whatever was saved over the file since. True when it was removed.
bool remove_copy_if_held(const std::filesystem::path& copy, const std::filesystem::path& file);

// Renames a file that exists but could not be used to "<name>.invalid", so the write
// that follows does not destroy what the user had. An earlier set-aside copy is never
// replaced: the next free one of "<name>.invalid.1", ".2", … is taken. Returns the name.
std::optional<std::filesystem::path> set_aside_invalid(const std::filesystem::path& path);

// A file set aside because it could not be read, and the name it went to.
struct SetAside {
  std::filesystem::path file;
  std::filesystem::path aside;
};

// Records that `file` was set aside as `aside`, so that the user is told once where it
// went: `set_aside_invalid` records its own; a reader that sets files aside another way
// (a chat file as "{id}.damaged") records them here. Any thread.
void note_set_aside(std::filesystem::path file, std::filesystem::path aside);

// What was set aside since the last call, in order. Any thread.
std::vector<SetAside> take_set_asides();

// `set_aside_invalid` for a regular file at `path` that cannot be read within
// `max_bytes` or whose content `usable` refuses; a missing file, a device or a link to
// one is left alone. Called before each write of the file: it is read only the first
// time and whenever its stamp is not the one it had when it was last found usable or
// written by this process, since what this process writes is usable.
void set_aside_if_unusable(const std::filesystem::path& path, size_t max_bytes,
                           const std::function<bool(std::string_view)>& usable);

}  // namespace platform
