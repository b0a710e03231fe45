// A regular file held open for reading parts of it later: the version that was opened
// stays readable through the descriptor when the file is replaced by a rename.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "core/result.h"

namespace platform {

class HeldFile {
 public:
  // Opens a regular file of at most `max_bytes` bytes (FIFOs and devices are refused, as
  // read_file refuses them).
  static Result<std::shared_ptr<const HeldFile>> open(const std::filesystem::path& path,
                                                      size_t max_bytes);

  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  ~HeldFile();

  uint64_t size() const { return size_; }
  // `size` bytes from `offset`; an error when the file holds fewer there.
  Result<std::string> read(uint64_t offset, size_t size) const;

 private:
  HeldFile(int fd, uint64_t size, std::string shown) : fd_(fd), size_(size), shown_(shown) {}
  int fd_;
  uint64_t size_;
  std::string shown_;
};

}  // namespace platform
