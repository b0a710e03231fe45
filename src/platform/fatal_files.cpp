/*
 * Makes folders, writes files and tells the time with stack buffers and plain system calls. A file
 * goes through create_private_file, write_all and finish_file, and can then be renamed into place.
 * utc_offset_now has to run beforehand, while reading the time zone is still possible.
 */
#include "platform/fatal_files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

namespace platform::fatal {

Made make_private_dir(const char* path) {
  if (::mkdir(path, 0700) == 0) return Made::Now;
  return errno == EEXIST ? Made::Exists : Made::Failed;
}

Made make_private_dirs(const char* path) {
  char on_the_way[4096];
  size_t n = 0;
  for (; path[n] && n + 1 < sizeof on_the_way; ++n) {
    // "/a/b/c" makes "/a", then "/a/b"; the leading slash is skipped. Failures here surface in the
    // last mkdir.
    if (path[n] == '/' && n > 0) {
      on_the_way[n] = '\0';
      (void)make_private_dir(on_the_way);
    }
    on_the_way[n] = path[n];
  }
  // The path did not fit: at most 4095 characters do.
  if (path[n]) return Made::Failed;
  return make_private_dir(path);
}

int create_private_file(const char* path) {
  return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // A write may take only part of the data; the loop goes on with the rest.
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool finish_file(int fd) {
  const bool synced = ::fsync(fd) == 0;
  // The descriptor is closed even when the flush failed.
  return ::close(fd) == 0 && synced;
}

bool rename_entry(const char* from, const char* to) {
  return ::rename(from, to) == 0;
}

int64_t process_id() {
  return ::getpid();
}

Moment now_at_offset(int64_t utc_offset_seconds) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const int64_t local = static_cast<int64_t>(now.tv_sec) + utc_offset_seconds;
  int64_t days = local / 86400;
  int64_t rest = local % 86400;
  // Division rounds toward zero, so a time before 1970 is moved back a day: -1 becomes day -1,
  // second 86399.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // The civil date of a day count since 1970-01-01 (proleptic Gregorian).
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t day_of_era = days - era * 146097;
  const int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Years are counted from March here, which puts the leap day last. 1970-01-01 has day_of_year
  // 306, so mp is 10, the month 1, and the year 369 + 4 * 400 + 1.
  const int64_t mp = (5 * day_of_year + 2) / 153;
  Moment m;
  m.day = static_cast<int>(day_of_year - (153 * mp + 2) / 5 + 1);
  m.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  m.year = static_cast<int>(year_of_era + era * 400 + (m.month <= 2 ? 1 : 0));
  m.hour = static_cast<int>(rest / 3600);
  m.minute = static_cast<int>(rest % 3600 / 60);
  m.second = static_cast<int>(rest % 60);
  return m;
}

int64_t utc_offset_now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!::localtime_r(&now, &local)) return 0;
  return local.tm_gmtoff;
}

}  // namespace platform::fatal
