// A tmpfs mounted on a folder of the test's own, for tests of what crosses file
// systems; unmounted when the object goes. Mounting needs root and a system that lets
// a test mount: `failure` says why not when it could not.
#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace test_support {

class Tmpfs {
 public:
  Tmpfs(const std::filesystem::path& at, const std::string& size) : at_(at) {
    std::filesystem::create_directories(at);
    if (::mount("tmpfs", at.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0)
      failure = std::strerror(errno);
  }
  ~Tmpfs() {
    if (!failure) ::umount2(at_.c_str(), MNT_DETACH);
  }
  Tmpfs(const Tmpfs&) = delete;
  Tmpfs& operator=(const Tmpfs&) = delete;

  std::optional<std::string> failure;

 private:
  std::filesystem::path at_;
};

}  // namespace test_support
