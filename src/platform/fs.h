// File operations every writer of user files shares: atomic replacement (temporary
// sibling, flush, rename; the file's mode kept; a symlink written through to its
// target), bounded reads of regular files, setting an unreadable file aside, and writing
// all of a buffer to a descriptor.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace platform {

// Replaces `target` with `data` atomically. An existing file keeps its mode; a new one
// gets `new_file_mode` (0666 less the umask when none is given). A symlink is followed,
// so the link stays and its target changes. The folder must exist.
Result<void> write_file_atomic(const std::filesystem::path& target, std::string_view data,
                               std::optional<mode_t> new_file_mode = std::nullopt);

// Reads a regular file of at most `max_bytes` bytes. Reads at most one byte more than
// the limit, so a huge or endless file costs nothing. FIFOs and devices are refused.
Result<std::string> read_file(const std::filesystem::path& path,
                              size_t max_bytes = size_t{64} << 20);

// Writes all of `data` to the blocking descriptor `fd`, again after an interrupted
// write; false when a write fails or writes nothing.
bool write_all(int fd, std::string_view data);

// Renames a file that exists but could not be used to "<name>.invalid" (replacing an
// older one), so the write that follows does not destroy what the user had.
void set_aside_invalid(const std::filesystem::path& path);

}  // namespace platform
