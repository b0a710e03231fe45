// A benchmark's own config folder: the actions registered once, <base>/config/orvane-ide
// created and XDG_CONFIG_HOME pointing at it, so no user file is read or written.
#pragma once

#include <cstdlib>
#include <filesystem>

#include "actions/register.h"

namespace bench {

inline std::filesystem::path private_config(const std::filesystem::path& base) {
  static bool registered = [] {
    actions::register_all();
    return true;
  }();
  (void)registered;
  const std::filesystem::path dir = base / "config" / "orvane-ide";
  std::filesystem::create_directories(dir);
  ::setenv("XDG_CONFIG_HOME", (base / "config").c_str(), 1);
  return dir;
}

}  // namespace bench
