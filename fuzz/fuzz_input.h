// Helpers shared by the fuzz targets: the input as text, the input cut into chunks of
// varying sizes so that readers fed piece by piece see every split, and a scratch folder
// for readers that take a path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace fuzz {

inline std::string_view text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The first byte seeds the chunk sizes (1 to 64 bytes); the rest is cut into chunks.
inline std::vector<std::string_view> chunks(std::string_view input) {
  std::vector<std::string_view> out;
  if (input.empty()) return out;
  uint32_t seed = static_cast<unsigned char>(input[0]) | 1u;
  input.remove_prefix(1);
  while (!input.empty()) {
    seed = seed * 1103515245u + 12345u;
    size_t n = std::min<size_t>(input.size(), 1 + (seed >> 16) % 64);
    out.push_back(input.substr(0, n));
    input.remove_prefix(n);
  }
  return out;
}

// A descriptor that reads the input from its start, as a peer's output would be read;
// -1 when none could be made.
inline int input_fd(const uint8_t* data, size_t size) {
  int fd = memfd_create("fuzz-input", 0);
  if (fd < 0) return -1;
  if (size > 0 && ::write(fd, data, size) != ssize_t(size)) {
    ::close(fd);
    return -1;
  }
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

// A folder of this run's own, removed when the run ends.
inline const std::filesystem::path& scratch_dir() {
  // Never destroyed, so the exit handler still finds it.
  static const auto* dir = [] {
    // Memory, where one is mounted: the readers flush what they write.
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    auto* p = new std::filesystem::path(base / ("orvane-fuzz-" + std::to_string(::getpid())));
    std::filesystem::create_directories(*p);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(scratch_dir(), ec);
    });
    return p;
  }();
  return *dir;
}

// Stops the run with a message: a finding, like a sanitizer's.
[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

inline void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

}  // namespace fuzz
