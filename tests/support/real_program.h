// What the tests that start the real program share: where it is, the environment that
// keeps it in a test's own folders, and waiting for it to write a state file.
#pragma once

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"
#include "support/virtual_display.h"

namespace test_support {

inline const std::filesystem::path kProgram =
    std::filesystem::path(ORVANE_TEST_HELPERS_DIR).parent_path() / "orvane";

// Waits up to a minute for `name` to be written in `folder`, which `watch` (inotify)
// watches; false when it was not.
inline bool written(int watch, const std::filesystem::path& folder, const std::string& name) {
  for (;;) {
    if (std::filesystem::exists(folder / name)) return true;
    pollfd ready{watch, POLLIN, 0};
    if (::poll(&ready, 1, 60'000) != 1) return false;
    alignas(inotify_event) char events[4096];
    if (::read(watch, events, sizeof events) <= 0) return false;
  }
}

// The program's environment in the folders of `dir`, on `display` (none: offscreen).
inline std::vector<std::pair<std::string, std::string>> program_env(const TempDir& dir,
                                                                    const VirtualDisplay* display) {
  std::vector<std::pair<std::string, std::string>> env = {
      {"XDG_CONFIG_HOME", (dir / "config").string()},
      {"XDG_DATA_HOME", (dir / "data").string()},
      {"XDG_STATE_HOME", (dir / "state").string()},
      {"HOME", dir.path().string()}};
  if (!display) {
    env.emplace_back("QT_QPA_PLATFORM", "offscreen");
    return env;
  }
  env.insert(env.end(), {{"DISPLAY", display->display},
                         {"XAUTHORITY", display->authority},
                         {"QT_QPA_PLATFORM", "xcb"}});
  return env;
}

}  // namespace test_support
