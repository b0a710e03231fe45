#include "platform/dirs.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/scoped_env.h"

using platform::config_dir;
using platform::data_dir;

TEST(Dirs, ConfigAndDataFolders) {
  test_support::ScopedEnv env;
  env.set("HOME", "/home/u");
  env.set("XDG_CONFIG_HOME", std::nullopt);
  env.set("XDG_DATA_HOME", "");
  EXPECT_EQ(config_dir(), std::filesystem::path("/home/u/.config/orvane-ide"));
  EXPECT_EQ(data_dir(), std::filesystem::path("/home/u/.local/share/orvane-ide"));
  env.set("XDG_CONFIG_HOME", "/x/cfg");
  env.set("XDG_DATA_HOME", "/x/data");
  EXPECT_EQ(config_dir(), std::filesystem::path("/x/cfg/orvane-ide"));
  EXPECT_EQ(data_dir(), std::filesystem::path("/x/data/orvane-ide"));
  env.set("XDG_CONFIG_HOME", std::nullopt);
  env.set("HOME", std::nullopt);
  EXPECT_FALSE(config_dir());
}

TEST(Dirs, EnsurePrivateDirCreatesParentsAndIsPrivate) {
  auto base = std::filesystem::temp_directory_path() / ("orvane-dirs-" + std::to_string(getpid()));
  auto dir = base / "a" / "orvane-ide";
  ASSERT_TRUE(platform::ensure_private_dir(dir).ok());
  struct stat st;
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(platform::ensure_private_dir(dir).ok());  // already there
  std::filesystem::remove_all(base);
}
