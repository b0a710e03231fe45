// A log file appended to through a shared mapping of it: an append is a copy into
// memory, and what was appended is in the file for any reader at once, with no system
// call a line (the frame log must cost the frames it counts little). The file is cut
// back to what was written when the log closes; a program killed before that leaves
// zero bytes after its text, where a reader of lines stops.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "core/result.h"

namespace platform {

// An open log; moves, does not copy.
class MappedLog {
 public:
  // Creates or empties the file at `path` and maps its first `reserve` bytes.
  static Result<MappedLog> open(const std::filesystem::path& path,
                                size_t reserve = size_t{1} << 20);
  MappedLog(MappedLog&& other) noexcept;
  MappedLog& operator=(MappedLog&& other) noexcept;
  MappedLog(const MappedLog&) = delete;
  MappedLog& operator=(const MappedLog&) = delete;
  ~MappedLog();

  // Adds `text` at the end, growing the file and its mapping when it is full. False when
  // the file could not grow; the log then keeps what it had.
  bool append(std::string_view text);
  size_t size() const { return size_; }

 private:
  MappedLog() = default;
  bool grow(size_t needed);
  void close();

  int fd_ = -1;
  char* base_ = nullptr;
  size_t capacity_ = 0;
  size_t size_ = 0;
};

}  // namespace platform
