// Helpers shared by the fuzz targets: the input as text, and the input cut into chunks
// of varying sizes so that readers fed piece by piece see every split.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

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

// Stops the run with a message: a finding, like a sanitizer's.
[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

inline void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

}  // namespace fuzz
