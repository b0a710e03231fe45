// SipHash-1-3 over a stream of bytes: a fast, well-mixed 64-bit hash for fingerprints
// that only need to tell contents apart within one run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace core {

// Feed bytes with `write`, read the value with `finish` (which leaves the state as is).
class SipHasher13 {
 public:
  explicit SipHasher13(uint64_t k0 = 0, uint64_t k1 = 0);
  void write(std::string_view bytes);
  void write_u64(uint64_t value);
  uint64_t finish() const;

 private:
  void compress(uint64_t m);
  uint64_t v0_, v1_, v2_, v3_;
  uint64_t tail_ = 0;  // bytes not yet compressed, little-endian
  size_t tail_len_ = 0;
  uint64_t length_ = 0;
};

}  // namespace core
