/*
 * Checks how the per-user folders follow from environment variables, how a private folder is
 * created, and that the test binary itself runs with redirected user folders. The first test sets
 * the variables it needs, while the last reads those the process already has and changes nothing.
 */
#include "platform/dirs.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/scoped_env.h"
#include "support/test_home.h"

using platform::config_dir;
using platform::data_dir;

TEST(Dirs, ConfigAndDataFolders) {
  test_support::ScopedEnv env;
  env.set("HOME", "/home/u");
  env.set("XDG_CONFIG_HOME", std::nullopt);
  // An empty variable counts as unset, so the data folder falls back to the one under HOME.
  env.set("XDG_DATA_HOME", "");
  EXPECT_EQ(config_dir(), std::filesystem::path("/home/u/.config/orvane-ide"));
  EXPECT_EQ(data_dir(), std::filesystem::path("/home/u/.local/share/orvane-ide"));
  env.set("XDG_CONFIG_HOME", "/x/cfg");
  env.set("XDG_DATA_HOME", "/x/data");
  EXPECT_EQ(config_dir(), std::filesystem::path("/x/cfg/orvane-ide"));
  EXPECT_EQ(data_dir(), std::filesystem::path("/x/data/orvane-ide"));
  env.set("XDG_CONFIG_HOME", std::nullopt);
  // With neither variable left there is no base to build on, and the result is empty.
  env.set("HOME", std::nullopt);
  EXPECT_FALSE(config_dir());
}

TEST(Dirs, EnsurePrivateDirCreatesParentsAndIsPrivate) {
  // The process id keeps test runs that happen at the same time apart.
  auto base = std::filesystem::temp_directory_path() / ("orvane-dirs-" + std::to_string(getpid()));
  auto dir = base / "a" / "orvane-ide";
  ASSERT_TRUE(platform::ensure_private_dir(dir).ok());
  struct stat st;
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(platform::ensure_private_dir(dir).ok());  // already there
  std::filesystem::remove_all(base);
}

// What a test forgets to redirect (a file dialog's history, a settings file) lands in the
// test binary's own home, never in the user's.
TEST(Dirs, EveryUserFolderIsInTheTestBinarysOwnHome) {
  namespace fs = std::filesystem;
  const fs::path user_home = test_support::user_home_dir();
  const fs::path temp = fs::temp_directory_path();
  const auto inside = [](const fs::path& path, const fs::path& folder) {
    // This compares path text without touching the disk: seen from "/tmp", "/tmp/a" gives "a",
    // while "/home/u" gives "../home/u" and so lies outside.
    const fs::path rel = path.lexically_relative(folder);
    return !rel.empty() && *rel.begin() != "..";
  };
  const char* names[] = {"HOME",           "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                         "XDG_STATE_HOME", "XDG_CACHE_HOME",  "XDG_RUNTIME_DIR"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const char* value = std::getenv(name);
    // Must come before the value is used as a path, which can't be built from a null pointer.
    ASSERT_TRUE(value && *value);
    EXPECT_TRUE(inside(value, temp)) << value;
    EXPECT_FALSE(inside(value, user_home) || fs::path(value) == user_home) << value;
    EXPECT_TRUE(fs::is_directory(value)) << value;
  }
  ASSERT_TRUE(config_dir() && data_dir());
  EXPECT_TRUE(inside(*config_dir(), temp)) << *config_dir();
  EXPECT_TRUE(inside(*data_dir(), temp)) << *data_dir();
  struct stat st;
  ASSERT_EQ(stat(std::getenv("XDG_RUNTIME_DIR"), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}
