#include "support/npm_install.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <sstream>

#include "platform/process.h"
#include "platform/tool_lookup.h"
#include "support/test_home.h"

namespace test_support {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// npm's first error line, else the end of what it wrote.
std::string first_error(const std::string& err) {
  std::stringstream lines(err);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("npm error", 0) == 0 || line.rfind("npm ERR!", 0) == 0) return line;
  return err.substr(err.size() > 300 ? err.size() - 300 : 0);
}

}  // namespace

fs::path npm_cache_dir(const std::string& name) {
  return user_cache_dir() / "orvane-tests" / name;
}

fs::path npm_bin_dir(const fs::path& dir) {
  return dir / "node_modules" / ".bin";
}

std::optional<std::string> npm_install_once(const fs::path& dir,
                                            const std::vector<std::string>& packages,
                                            const std::vector<std::string>& programs) {
  auto installed = [&] {
    for (const std::string& program : programs)
      if (!fs::exists(npm_bin_dir(dir) / program)) return false;
    return true;
  };
  if (!platform::find_executable("node") || !platform::find_executable("npm"))
    return "node and npm aren't installed";
  fs::create_directories(dir);
  int lock = ::open((dir / ".install-lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ::flock(lock, LOCK_EX);
  std::optional<std::string> failure;
  if (!installed()) {
    platform::SpawnOptions o;
    // No package's own scripts, and nowhere but the cache folder: lefthook's would install
    // git hooks into whatever repository npm was started in (the one the tests run from).
    o.argv = {"npm",      "install",   "--no-audit", "--no-fund", "--ignore-scripts",
              "--prefix", dir.string()};
    o.argv.insert(o.argv.end(), packages.begin(), packages.end());
    o.cwd = dir;
    // npm's own settings (a registry mirror) and download cache are the user's.
    o.env = {{"HOME", user_home_dir().string()}};
    platform::use_tool_path(o);
    platform::RunOptions r;
    r.timeout = 240s;
    auto out = platform::run(o, r);
    if (!out.ok())
      failure = out.message();
    else if (out->timed_out || !out->status.success() || !installed())
      failure = "npm install failed (" + out->status.describe() + "): " + first_error(out->err);
  }
  ::flock(lock, LOCK_UN);
  ::close(lock);
  return failure;
}

}  // namespace test_support
