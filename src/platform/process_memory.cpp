#include "platform/process_memory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/warm_memory.h"

namespace platform {

namespace {
// The number after "Name:" on the line that starts with it, or -1.
long field(std::string_view status, std::string_view name) {
  for (size_t at = 0; at < status.size();) {
    size_t end = status.find('\n', at);
    if (end == std::string_view::npos) end = status.size();
    std::string_view line = status.substr(at, end - at);
    at = end + 1;
    if (line.size() <= name.size() || line.substr(0, name.size()) != name ||
        line[name.size()] != ':')
      continue;
    line.remove_prefix(name.size() + 1);
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    long value = -1;
    auto [ptr, ec] = std::from_chars(line.data(), line.data() + line.size(), value);
    return ec == std::errc() && ptr != line.data() ? value : -1;
  }
  return -1;
}
}  // namespace

std::optional<ResidentMemory> resident_memory_from_status(std::string_view status) {
  ResidentMemory m;
  m.total_kib = field(status, "VmRSS");
  if (m.total_kib < 0) return std::nullopt;
  m.anonymous_kib = std::max(0L, field(status, "RssAnon"));
  m.file_kib = std::max(0L, field(status, "RssFile"));
  m.shared_kib = std::max(0L, field(status, "RssShmem"));
  return m;
}

std::optional<ResidentMemory> resident_memory() {
  std::ifstream in("/proc/self/status");
  std::stringstream text;
  text << in.rdbuf();
  return resident_memory_from_status(text.str());
}

// Under the address or the thread sanitizer the heap is the sanitizer's own: the C
// library's has nothing to give back, and two threads trimming it before its first use
// race into a crash.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVANE_OWN_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORVANE_OWN_HEAP 1
#endif
#endif

void return_free_memory() {
#ifndef ORVANE_OWN_HEAP
  stop_heap_warming();
  malloc_trim(0);
#endif
}

bool address_space_short() {
  constexpr size_t kRoom = size_t{64} << 20;
  // Reserved, not used: it costs no memory, only the addresses.
  void* room =
      ::mmap(nullptr, kRoom, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (room == MAP_FAILED) return true;
  ::munmap(room, kRoom);
  return false;
}

}  // namespace platform
