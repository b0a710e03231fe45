// What a test needs of a child program it reads line by line.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/process.h"

namespace test_support {

inline bool on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  return platform::find_on_path(name, path ? path : "").has_value();
}

// The next line `child` prints, within `seconds`; none when it prints none.
inline std::optional<std::string> next_line(const platform::Child& child, int seconds) {
  std::string line;
  for (;;) {
    pollfd ready{child.stdout_fd(), POLLIN, 0};
    if (::poll(&ready, 1, seconds * 1000) != 1) return std::nullopt;
    char c = 0;
    if (::read(child.stdout_fd(), &c, 1) != 1) return std::nullopt;
    if (c == '\n') return line;
    line += c;
  }
}

// Whether the child's stream `fd` shows its `count`th line holding `word`, each within a
// minute of the one before.
inline bool shows_line(int fd, const std::string& word, int count = 1) {
  std::string line;
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 60'000) != 1) return false;
    char c = 0;
    if (::read(fd, &c, 1) != 1) return false;
    if (c != '\n') {
      line += c;
      continue;
    }
    if (line.find(word) != std::string::npos && --count == 0) return true;
    line.clear();
  }
}

}  // namespace test_support
