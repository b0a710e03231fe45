/*
 * Asks the kernel what the process and its threads have used, through text under /proc, the
 * boot-time clock and getrusage. The time since the start combines the tick count parsed from
 * /proc/self/stat with the current clock reading, and both processor-time figures go through one
 * sum of user and system time. Nothing is cached: each call reads its source again, and the
 * optional results are empty when that source fails.
 */
#include "platform/process_clock.h"

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <string>

namespace platform {

std::optional<unsigned long long> start_ticks_from_stat(std::string_view stat_line) {
  // The command name in parentheses may itself hold spaces and ")": the fields that
  // follow start after the last ")".
  size_t close = stat_line.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view rest = stat_line.substr(close + 1);
  // Fields 3 (the state) to 22 (the start time) follow, separated by single spaces.
  constexpr int kFieldsToSkip = 19;
  // Nineteen rounds drop fields 3 to 21. Each cut stops at the space after a field, so a line that
  // ends within this stretch gives none.
  for (int i = 0; i < kFieldsToSkip; ++i) {
    size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::nullopt;
    size_t end = rest.find(' ', start);
    if (end == std::string_view::npos) return std::nullopt;
    rest = rest.substr(end);
  }
  size_t start = rest.find_first_not_of(' ');
  if (start == std::string_view::npos) return std::nullopt;
  rest = rest.substr(start);
  unsigned long long ticks = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), ticks);
  if (ec != std::errc() || end == rest.data()) return std::nullopt;
  // The number must fill its field: "123 4" gives 123, "123x" gives none.
  if (end != rest.data() + rest.size() && *end != ' ' && *end != '\n') return std::nullopt;
  return ticks;
}

std::optional<std::chrono::microseconds> time_since_process_start() {
  std::ifstream in("/proc/self/stat");
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  auto ticks = start_ticks_from_stat(line);
  long per_second = sysconf(_SC_CLK_TCK);
  // The kernel counts the start on the boot-time clock, which goes on during suspend.
  timespec now{};
  if (!ticks || per_second <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0) return std::nullopt;
  auto since_boot = std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
  // Multiplying before dividing keeps the fraction of a second: 250 ticks at 100 per second become
  // 2,500,000 microseconds, not 2,000,000.
  auto started =
      std::chrono::microseconds(*ticks * 1'000'000 / static_cast<unsigned long long>(per_second));
  return std::chrono::duration_cast<std::chrono::microseconds>(since_boot) - started;
}

namespace {
std::chrono::microseconds cpu_of(const rusage& usage) {
  auto time = [](const timeval& t) {
    return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
  };
  return time(usage.ru_utime) + time(usage.ru_stime);
}
}  // namespace

std::optional<ThreadCost> current_thread_cost() {
  rusage usage{};
  if (getrusage(RUSAGE_THREAD, &usage) != 0) return std::nullopt;
  return ThreadCost{cpu_of(usage), usage.ru_minflt, usage.ru_nvcsw};
}

std::optional<std::chrono::microseconds> process_cpu_time() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return std::nullopt;
  return cpu_of(usage);
}

long thread_switches(std::string_view name) {
  long total = 0;
  std::error_code ec;
  // With `ec`, a folder that cannot be opened yields no entries and so a total of 0, not an
  // exception.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream status(task.path() / "status");
    std::string line;
    // A thread that ended after it was listed has no line to read and is passed over. The whole
    // line must match, and Linux keeps at most 15 bytes of a thread's name, so a longer `name`
    // matches nothing.
    if (!std::getline(status, line) || line != "Name:\t" + std::string(name)) continue;
    ++total;
    while (std::getline(status, line)) {
      if (!line.starts_with("voluntary_ctxt_switches:") &&
          !line.starts_with("nonvoluntary_ctxt_switches:"))
        continue;
      const std::string_view value = std::string_view(line).substr(line.find(':') + 1);
      const size_t start = value.find_first_not_of(" \t");
      long n = 0;
      if (start != std::string_view::npos)
        std::from_chars(value.data() + start, value.data() + value.size(), n);
      total += n;
    }
  }
  return total;
}

}  // namespace platform
