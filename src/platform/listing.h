// What a walk over many files needs of the system, cheaply: the entries of one folder
// with their kinds as the folder reports them (links not followed), and reading a small
// regular file into a buffer that is reused from file to file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// One entry of a folder listing.
struct ListedEntry {
  enum class Kind : uint8_t { Directory, File, Link, Other };  // Other: FIFOs, sockets, devices
  std::string name;
  Kind kind = Kind::Other;
};

// The entries of `folder` without "." and "..", in the system's order; empty when it
// cannot be listed. An entry whose kind cannot be read is left out.
std::vector<ListedEntry> list_folder(const std::string& folder);

// How reading a small file went.
enum class SmallRead : uint8_t { Read, TooLarge, Unreadable };

// Puts the content of the regular file `path` (links followed) into `out` when it holds
// at most `max_bytes` bytes; TooLarge, reading nothing, for a larger one; Unreadable for
// anything but a regular file and for a failed read. Never blocks on a FIFO.
SmallRead read_small_file(const std::string& path, uint64_t max_bytes, std::string& out);

}  // namespace platform
