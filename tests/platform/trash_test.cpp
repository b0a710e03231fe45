/*
 * Moves real files, folders and links to the trash and checks both halves of the result: the moved
 * item under "files" and its record under "info". Most tests work inside a sandbox whose home
 * folder holds the trash. The last one uses a second mount, where the trash sits at the top of
 * that mount, and has to clean up after itself.
 */
#include "platform/trash.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>

#include "core/percent_encoding.h"
#include "support/git_sandbox.h"
#include "workspace/trash.h"

using namespace testing_git;

namespace {

class Trash : public ::testing::Test {
 protected:
  fs::path home_trash() const { return box.root() / "home" / ".local" / "share" / "Trash"; }
  GitSandbox box;
};

}  // namespace

TEST_F(Trash, MovesTheFileAndRecordsWhereItCameFrom) {
  fs::path file = box.root() / "work" / "my notes #1.txt";
  write_file(file, "keep me");
  auto trashed = platform::move_to_trash(file);
  ASSERT_TRUE(trashed.ok()) << trashed.message();
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(trashed->file, home_trash() / "files" / "my notes #1.txt");
  EXPECT_EQ(test_support::read_all(trashed->file), "keep me");
  EXPECT_EQ(trashed->info, home_trash() / "info" / "my notes #1.txt.trashinfo");
  std::string info = test_support::read_all(trashed->info);
  // Slashes stay as they are while the space and "#" become %20 and %23. The result goes into the
  // pattern below unescaped, where a dot matches any character and so also itself.
  std::string path = core::percent_encode(file.string(), "/");
  EXPECT_NE(path.find("my%20notes%20%231.txt"), std::string::npos) << path;
  EXPECT_TRUE(std::regex_match(
      info, std::regex("\\[Trash Info\\]\nPath=" + path +
                       "\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n")))
      << info;
}

TEST_F(Trash, SameNamesGetNumberedAndFoldersMoveWhole) {
  // Each file holds the name of its folder, so reading it back from the trash shows that no
  // earlier file of the same name was overwritten.
  for (const char* dir : {"a", "b", "c"}) write_file(box.root() / dir / "notes.txt", dir);
  write_file(box.root() / "a" / "sub" / "inner.txt", "inner");
  write_file(box.root() / "b" / "sub" / "inner.txt", "inner");
  std::vector<std::string> names;
  for (const char* dir : {"a", "b", "c"}) {
    auto trashed = platform::move_to_trash(box.root() / dir / "notes.txt");
    ASSERT_TRUE(trashed.ok()) << trashed.message();
    names.push_back(trashed->file.filename().string());
    EXPECT_EQ(test_support::read_all(trashed->file), dir);
  }
  // The number goes before the extension and starts at 2, as the first file keeps its plain name.
  EXPECT_EQ(names, (std::vector<std::string>{"notes.txt", "notes.2.txt", "notes.3.txt"}));
  ASSERT_TRUE(platform::move_to_trash(box.root() / "a" / "sub").ok());
  // With the trailing slash the path's last component is empty, so the name "sub" has to be found
  // in spite of it.
  auto second = platform::move_to_trash(box.root() / "b" / "sub/");
  ASSERT_TRUE(second.ok()) << second.message();
  EXPECT_EQ(second->file.filename(), "sub.2");
  EXPECT_EQ(test_support::read_all(second->file / "inner.txt"), "inner");
  EXPECT_TRUE(fs::exists(home_trash() / "info" / "sub.2.trashinfo"));
}

TEST_F(Trash, ALinkGoesItselfAndItsTargetStays) {
  write_file(box.root() / "target.txt", "t");
  fs::create_symlink("target.txt", box.root() / "link.txt");
  auto trashed = platform::move_to_trash(box.root() / "link.txt");
  ASSERT_TRUE(trashed.ok()) << trashed.message();
  // is_symlink looks at the link itself. The relative target "target.txt" no longer resolves from
  // the trash folder, so a check that follows the link would fail.
  EXPECT_TRUE(fs::is_symlink(trashed->file));
  EXPECT_TRUE(fs::exists(box.root() / "target.txt"));
}

TEST_F(Trash, AVeryLongNameStillFits) {
  // The name is 244 bytes with ".txt", and 254 with ".trashinfo" added, just within the usual
  // limit of 255. The second file's ".2" would bring that to 256, so its name has to be shortened.
  std::string name(240, 'n');
  write_file(box.root() / (name + ".txt"), "x");
  write_file(box.root() / "other" / (name + ".txt"), "y");
  ASSERT_TRUE(platform::move_to_trash(box.root() / (name + ".txt")).ok());
  auto second = platform::move_to_trash(box.root() / "other" / (name + ".txt"));
  ASSERT_TRUE(second.ok()) << second.message();
  EXPECT_LE(second->info.filename().string().size(), 255u);
  EXPECT_EQ(test_support::read_all(second->file), "y");
}

TEST_F(Trash, AMissingFileIsAnErrorAndLeavesNoRecord) {
  auto result = workspace::move_to_trash(box.root() / "nothing.txt");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.message(),
            "Couldn't move “nothing.txt” to the trash: no such file or directory.");
  // No record may remain for a file that never reached the trash, or the trash would list an item
  // that isn't there.
  EXPECT_FALSE(fs::exists(home_trash() / "info" / "nothing.txt.trashinfo"));
}

TEST_F(Trash, AnotherMountUsesItsOwnTrash) {
  const fs::path shm = "/dev/shm";
  struct stat here, there;
  // The test needs a writable /dev/shm on another device than the sandbox; on the same device the
  // file would not cross to another mount's trash.
  if (::stat(shm.c_str(), &there) != 0 || ::access(shm.c_str(), W_OK) != 0 ||
      ::stat(box.root().c_str(), &here) != 0 || here.st_dev == there.st_dev)
    GTEST_SKIP() << "no writable second mount at /dev/shm";
  // mkdtemp replaces the X characters in place, so it needs a writable buffer that it can change.
  std::string pattern = (shm / "orvane-trash-XXXXXX").string();
  fs::path dir = ::mkdtemp(pattern.data());
  write_file(dir / "elsewhere.txt", "e");
  auto trashed = platform::move_to_trash(dir / "elsewhere.txt");
  std::error_code ec;
  // The folder goes before the first assertion, since a failing ASSERT leaves the test at once and
  // would leave it behind.
  fs::remove_all(dir, ec);
  ASSERT_TRUE(trashed.ok()) << trashed.message();
  fs::path mount_trash = shm / (".Trash-" + std::to_string(::getuid()));
  EXPECT_EQ(trashed->file.parent_path(), mount_trash / "files");
  EXPECT_EQ(test_support::read_all(trashed->file), "e");
  std::string info = test_support::read_all(trashed->info);
  // On a mount's own trash the path is kept relative to the mount's top.
  EXPECT_NE(info.find("\nPath=" + dir.filename().string() + "/elsewhere.txt\n"), std::string::npos)
      << info;
  // This trash lies outside the sandbox, so the item and its record are removed by hand.
  fs::remove(trashed->file, ec);
  fs::remove(trashed->info, ec);
}
