// Files written after a fatal error, when the heap may be exhausted or broken: system
// calls on paths the caller assembles in its own buffers, nothing allocated.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform::fatal {

enum class Made { Now, Exists, Failed };

// Makes the folder `path` with mode 0700.
Made make_private_dir(const char* path);
// The same, making the missing folders on the way first (0700 too).
Made make_private_dirs(const char* path);

// Creates the new file `path` with mode 0600 for writing; -1 when it exists or cannot
// be made.
int create_private_file(const char* path);

// Writes all of `data` to `fd`; false on a failed write.
bool write_all(int fd, std::string_view data);

// Flushes and closes `fd`; false when either failed.
bool finish_file(int fd);

bool rename_entry(const char* from, const char* to);

// The calling process's id.
int64_t process_id();

// The local time of now given the offset from UTC in seconds that the caller took
// earlier (reading the time zone may allocate): year, month 1–12, day, hour, minute,
// second.
struct Moment {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
Moment now_at_offset(int64_t utc_offset_seconds);

// The local offset from UTC now, in seconds; for `now_at_offset` later.
int64_t utc_offset_now();

}  // namespace platform::fatal
