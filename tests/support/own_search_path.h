// A search path of a test's own: PATH holds one folder of its temporary folder and no
// tool folder is searched, so the test finds only the programs it puts there, whatever
// the machine has installed. Both come back when it goes.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "platform/tool_lookup.h"
#include "support/scoped_env.h"

namespace test_support {

class OwnSearchPath {
 public:
  explicit OwnSearchPath(const std::filesystem::path& bin) {
    std::filesystem::create_directories(bin);
    env_.set("PATH", bin.string());
    platform::set_tool_folders(std::vector<std::filesystem::path>{});
  }
  OwnSearchPath(const OwnSearchPath&) = delete;
  OwnSearchPath& operator=(const OwnSearchPath&) = delete;
  ~OwnSearchPath() { platform::set_tool_folders(std::nullopt); }

 private:
  ScopedEnv env_;
};

}  // namespace test_support
