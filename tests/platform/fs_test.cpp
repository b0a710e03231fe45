#include "platform/fs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class FsTest : public testing::Test {
 protected:
  mode_t mode_of(const fs::path& p) {
    struct stat st;
    stat(p.c_str(), &st);
    return st.st_mode & 07777;
  }
  test_support::TempDir box_;
  fs::path dir_ = box_.path();
};

}  // namespace

TEST_F(FsTest, WritesNewFileWithGivenModeAndLeavesNoTemporaries) {
  fs::path f = dir_ / "ai.json";
  ASSERT_TRUE(platform::write_file_atomic(f, "{}", 0600).ok());
  EXPECT_EQ(test_support::read_all(f), "{}");
  EXPECT_EQ(mode_of(f), 0600u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 1);
}

TEST_F(FsTest, ReplacingKeepsTheExistingMode) {
  fs::path f = dir_ / "run.sh";
  std::ofstream(f) << "old";
  chmod(f.c_str(), 0751);
  ASSERT_TRUE(platform::write_file_atomic(f, "new", 0600).ok());
  EXPECT_EQ(test_support::read_all(f), "new");
  EXPECT_EQ(mode_of(f), 0751u);
}

TEST_F(FsTest, WritesThroughASymlink) {
  fs::create_directories(dir_ / "real");
  std::ofstream(dir_ / "real" / "target.txt") << "old";
  fs::create_symlink("real/target.txt", dir_ / "link.txt");
  ASSERT_TRUE(platform::write_file_atomic(dir_ / "link.txt", "new").ok());
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.txt"));
  EXPECT_EQ(test_support::read_all(dir_ / "real" / "target.txt"), "new");
}

TEST_F(FsTest, FailedWriteKeepsTheOldFile) {
  fs::path f = dir_ / "settings.json";
  std::ofstream(f) << "precious";
  chmod(dir_.c_str(), 0500);  // no new entries in the folder
  auto r = platform::write_file_atomic(f, "new");
  chmod(dir_.c_str(), 0700);
  if (geteuid() != 0) {  // root ignores the folder's mode
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.message().find("Can't write “settings.json”"), std::string::npos);
  }
  EXPECT_EQ(test_support::read_all(f), r.ok() ? "new" : "precious");
  ASSERT_FALSE(platform::write_file_atomic(dir_, "x").ok());  // a folder is never replaced
}

TEST_F(FsTest, ReadFileBoundsAndRefusesNonRegularFiles) {
  fs::path f = dir_ / "a.txt";
  std::ofstream(f) << "0123456789";
  EXPECT_EQ(platform::read_file(f, 10).value(), "0123456789");
  auto big = platform::read_file(f, 9);
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.message(), "Can't open “a.txt”: the file is too large.");
  ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  EXPECT_FALSE(platform::read_file(dir_ / "pipe").ok());  // must not block
  EXPECT_FALSE(platform::read_file("/dev/zero").ok());
  EXPECT_FALSE(platform::read_file(dir_ / "missing").ok());
}

TEST_F(FsTest, SetAsideInvalidRenames) {
  fs::path f = dir_ / "session.json";
  std::ofstream(f) << "{broken";
  platform::set_aside_invalid(f);
  EXPECT_FALSE(fs::exists(f));
  EXPECT_EQ(test_support::read_all(dir_ / "session.json.invalid"), "{broken");
}
