/*
 * Points the process at a throwaway home by rewriting its environment. The constructor saves the
 * user's home and cache folder in two variables of its own before it overwrites HOME and the XDG
 * ones, so the order of those steps matters. user_home_dir and user_cache_dir read the saved
 * values back, also in a child that inherits them, and fall back to the plain variables when
 * nothing was saved. The destructor deletes the folder only in the process that made it.
 */
#include "support/test_home.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

namespace test_support {
namespace {

namespace fs = std::filesystem;

// Set by the process that made the folder, for those it starts.
constexpr const char* kHomeMark = "ORVANE_TEST_HOME";
constexpr const char* kUserHome = "ORVANE_TEST_USER_HOME";
constexpr const char* kUserCache = "ORVANE_TEST_USER_CACHE";

// An empty variable counts as unset: with XDG_CACHE_HOME="" the fallback is returned.
std::string env_or(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : fallback;
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "test home: %s\n", what.c_str());
  std::abort();
}

}  // namespace

TestHome::TestHome() {
  if (std::getenv(kHomeMark)) return;
  const std::string home = env_or("HOME", "/nonexistent");
  setenv(kUserHome, home.c_str(), 1);
  setenv(kUserCache, env_or("XDG_CACHE_HOME", home + "/.cache").c_str(), 1);

  std::string pattern = (fs::temp_directory_path() / "orvane-test-home-XXXXXX").string();
  // mkdtemp replaces the X's in place, so from here on `pattern` holds the real path.
  if (!mkdtemp(pattern.data())) fail("can't make a folder from " + pattern);
  made_ = pattern;
  const fs::path home_dir = made_ / "home";
  const std::pair<const char*, fs::path> folders[] = {
      {"XDG_CONFIG_HOME", home_dir / ".config"},     {"XDG_DATA_HOME", home_dir / ".local/share"},
      {"XDG_STATE_HOME", home_dir / ".local/state"}, {"XDG_CACHE_HOME", home_dir / ".cache"},
      {"XDG_RUNTIME_DIR", made_ / "runtime"},
  };
  std::error_code ec;
  for (const auto& [name, dir] : folders) {
    // A false result alone may just mean the folder was there already; `ec` tells a failure apart.
    if (!fs::create_directories(dir, ec) && ec) fail("can't make " + dir.string());
    setenv(name, dir.c_str(), 1);
  }
  // Toolchain managers find what they installed below the home unless told where: the
  // tests run the user's toolchains (rustfmt), not none.
  for (const auto& [name, dir] : {std::pair{"RUSTUP_HOME", ".rustup"}, {"CARGO_HOME", ".cargo"}}) {
    const fs::path installed = fs::path(home) / dir;
    if (!std::getenv(name) && fs::is_directory(installed, ec)) setenv(name, installed.c_str(), 1);
  }
  // The toolkit refuses a runtime folder that others may enter.
  ::chmod((made_ / "runtime").c_str(), 0700);
  setenv("HOME", home_dir.c_str(), 1);
  setenv(kHomeMark, made_.c_str(), 1);
}

TestHome::~TestHome() {
  if (made_.empty()) return;
  std::error_code ec;
  fs::remove_all(made_, ec);
}

fs::path user_home_dir() {
  return env_or(kUserHome, env_or("HOME", "/nonexistent"));
}

fs::path user_cache_dir() {
  return env_or(kUserCache, user_home_dir().string() + "/.cache");
}

}  // namespace test_support
