/*
 * Builds and parses names that carry their writer's pid, and uses that pid to decide whether a
 * leftover may be deleted. One function makes the names; two parsers read them back, one for a
 * known file name and one for any, and both leave the pid and count to the same check. The
 * cleaning functions list a folder, parse each name and remove an entry only when no process has
 * its pid. Separate helpers flush a folder to disk.
 */
#include "platform/temporaries.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <system_error>

namespace platform {

namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "<pid>.<n>" as a pid; none for anything else.
std::optional<pid_t> pid_and_count(std::string_view middle) {
  const size_t dot = middle.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view pid = middle.substr(0, dot);
  // Nine digits at most fit a 32-bit pid_t, so the conversion below can't overflow. "4711.0" gives
  // 4711; "4711." and "47.1.0" give none.
  if (!all_digits(pid) || !all_digits(middle.substr(dot + 1)) || pid.size() > 9) {
    return std::nullopt;
  }
  pid_t value = 0;
  std::from_chars(pid.data(), pid.data() + pid.size(), value);
  return value;
}

}  // namespace

std::filesystem::path temp_sibling(const std::filesystem::path& file, std::string_view suffix) {
  // Atomic, so threads naming a sibling of the same file at once still get different numbers.
  static std::atomic<unsigned> counter{0};
  std::string name = "." + file.filename().string() + "." + std::to_string(::getpid()) + "." +
                     std::to_string(counter++) + std::string(suffix);
  return file.parent_path() / name;
}

std::optional<pid_t> temp_owner(std::string_view entry, std::string_view prefix,
                                std::string_view suffix) {
  // In a short entry the prefix and suffix could overlap: ".a.tmp" both starts with ".a." and ends
  // with ".tmp", and the length computed below would wrap around.
  if (entry.size() < prefix.size() + suffix.size()) return std::nullopt;
  if (!entry.starts_with(prefix) || !entry.ends_with(suffix)) return std::nullopt;
  return pid_and_count(entry.substr(prefix.size(), entry.size() - prefix.size() - suffix.size()));
}

std::optional<pid_t> temporary_writer(std::string_view entry) {
  if (!entry.starts_with('.') || !entry.ends_with(kTempSuffix)) return std::nullopt;
  std::string_view rest = entry.substr(0, entry.size() - kTempSuffix.size());
  // Searched from the right because the file's own name may hold dots: ".a.txt.4711.0.tmp" without
  // its suffix is cut at its last two dots, leaving "4711.0".
  const size_t count_dot = rest.rfind('.');
  if (count_dot == std::string_view::npos || count_dot == 0) return std::nullopt;
  const size_t pid_dot = rest.rfind('.', count_dot - 1);
  // At least one byte of the name between the leading "." and the pid.
  if (pid_dot == std::string_view::npos || pid_dot < 2) return std::nullopt;
  return pid_and_count(rest.substr(pid_dot + 1));
}

bool process_exists(pid_t pid) {
  // Signal 0 only probes. EPERM means the process exists but may not be signalled by us; a pid of
  // 0 or less would address process groups, so it is ruled out first.
  return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

void remove_temporary(const std::filesystem::path& path) {
  struct stat st;
  // lstat doesn't follow links, so a symbolic link to a folder is unlinked itself and the folder's
  // contents stay.
  if (::lstat(path.c_str(), &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    ::unlink(path.c_str());
    return;
  }
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

void remove_dead_writers_temporaries(const std::filesystem::path& entry) {
  const std::filesystem::path folder = entry.parent_path().empty() ? "." : entry.parent_path();
  const std::string prefix = "." + entry.filename().string() + ".";
  for (const ListedEntry& listed : list_folder(folder.string())) {
    const std::optional<pid_t> writer = temp_owner(listed.name, prefix, kTempSuffix);
    if (writer && !process_exists(*writer)) remove_temporary(folder / listed.name);
  }
}

void remove_dead_writers_temporaries_in(const std::filesystem::path& folder) {
  for (const ListedEntry& listed : list_folder(folder.string())) {
    const std::optional<pid_t> writer = temporary_writer(listed.name);
    if (writer && !process_exists(*writer)) remove_temporary(folder / listed.name);
  }
}

void drop_writer_temporaries(const std::filesystem::path& folder,
                             std::vector<ListedEntry>& entries) {
  std::erase_if(entries, [&](const ListedEntry& entry) {
    const std::optional<pid_t> writer = temporary_writer(entry.name);
    if (!writer) return false;
    // A live writer's entry is hidden from the listing too, but its file is left in place.
    if (!process_exists(*writer)) remove_temporary(folder / entry.name);
    return true;
  });
}

std::vector<ListedEntry> list_folder_shown(const std::filesystem::path& folder) {
  std::vector<ListedEntry> entries = list_folder(folder.string());
  drop_writer_temporaries(folder, entries);
  return entries;
}

bool sync_dir(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool sync_folder(const std::filesystem::path& entry) {
  return sync_dir(entry.parent_path().empty() ? "." : entry.parent_path());
}

}  // namespace platform
