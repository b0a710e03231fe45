// A search path of a test's own: PATH holds one folder of its temporary folder and no
// tool folder is searched (nor the login shell's PATH, which is one of them), so the
// test finds only the programs it puts there and the machine's programs it names,
// whatever else the machine has installed. Both come back when it goes.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "platform/tool_lookup.h"
#include "support/scoped_env.h"

namespace test_support {

class OwnSearchPath {
 public:
  // `machine` names programs of the machine the test needs as they are (git, a shell's
  // utilities, the formatter it tests): each gets a script in `bin` that starts it from
  // where the usual search finds it, or is left out when the machine has none. A script,
  // not a link, so that a test writing a program of that name into `bin` replaces the
  // script and never writes through to the machine's program.
  explicit OwnSearchPath(const std::filesystem::path& bin,
                         std::initializer_list<std::string_view> machine = {}) {
    std::filesystem::create_directories(bin);
    for (std::string_view name : machine) {
      if (std::optional<std::filesystem::path> found = platform::find_executable(name)) {
        const std::filesystem::path script = bin / std::string(name);
        std::ofstream(script) << "#!/bin/sh\nexec '" << found->string() << "' \"$@\"\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
      }
    }
    env_.set("PATH", bin.string());
    platform::set_tool_folders(std::vector<std::filesystem::path>{});
  }
  OwnSearchPath(const OwnSearchPath&) = delete;
  OwnSearchPath& operator=(const OwnSearchPath&) = delete;
  ~OwnSearchPath() { platform::set_tool_folders(std::nullopt); }

 private:
  ScopedEnv env_;
};

// Why the machine's `name` can't serve a test that runs it, for the test's skip: it isn't
// installed, or "NAME --version" fails (a rustup proxy with no default toolchain, say);
// none when it runs.
inline std::optional<std::string> tool_cannot_run(std::string_view name) {
  const std::optional<std::filesystem::path> found = platform::find_executable(name);
  if (!found) return std::string(name) + " isn't installed";
  platform::SpawnOptions o;
  o.argv = {found->string(), "--version"};
  o.merge_stderr = true;
  platform::use_tool_path(o);
  platform::RunOptions r;
  r.timeout = std::chrono::seconds(30);
  Result<platform::Output> out = platform::run(o, r);
  if (out.ok() && !out->timed_out && out->status.success()) return std::nullopt;
  std::string said = out.ok() ? out->out.substr(0, out->out.find('\n')) : out.message();
  return std::string(name) + " can't run: " + said;
}

}  // namespace test_support
