// An advisory lock on a file shared by the processes of one account: the program's
// windows take turns at a state folder they all write (the chat index, a chat id).
#pragma once

#include <filesystem>

namespace platform {

// Holds an exclusive lock (flock) on `path`, created 0600 when missing, from
// construction until destruction; another holder waits for it. Where the file cannot be
// opened (a folder that takes no new entries) nothing is held and nothing waits.
class FileLock {
 public:
  explicit FileLock(const std::filesystem::path& path);
  // The lock of a state file that is read, changed and written whole: the hidden
  // sibling ".{name}.lock", which outlives every replacement of the file.
  static FileLock beside(const std::filesystem::path& file);
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  FileLock& operator=(FileLock&&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace platform
