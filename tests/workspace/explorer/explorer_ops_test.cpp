// The explorer's file operations on a temporary folder: names checked, entries created,
// renamed, moved and copied without replacing anything, failures as sentences.
#include "workspace/explorer/ops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/temp_dir.h"

namespace fs = std::filesystem;
namespace explorer = workspace::explorer;

namespace {

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(ExplorerOpsTest, NamesAreTrimmedAndChecked) {
  struct Case {
    const char* typed;
    bool nested;
    const char* result;  // the name, or the error sentence
  };
  const Case cases[] = {
      {"  a.txt  ", true, "a.txt"},
      {"a.txt/", true, "a.txt"},
      {"dir/sub/b.txt", true, "dir/sub/b.txt"},
      {"   ", true, "Enter a name."},
      {"//", true, "Enter a name."},
      {"a//b", true, "\u201ca//b\u201d isn't a valid name."},
      {"a/./b", true, "\u201ca/./b\u201d isn't a valid name."},
      {"..", true, "\u201c..\u201d isn't a valid name."},
      {"/abs", true, "\u201c/abs\u201d isn't a valid name."},
      {"a/b", false, "\u201ca/b\u201d isn't a valid name."},
  };
  for (const Case& c : cases) {
    auto name = explorer::validate_name(c.typed, c.nested);
    EXPECT_EQ(name ? *name : name.message(), c.result) << c.typed;
  }
  EXPECT_FALSE(explorer::validate_name(std::string("a\0b", 3), true));
}

TEST(ExplorerOpsTest, CreatesFilesAndFoldersWithTheFoldersOnTheWay) {
  test_support::TempDir dir;
  auto file = explorer::create_file(dir.path(), " dir/sub/b.txt ");
  ASSERT_TRUE(file) << file.message();
  EXPECT_EQ(*file, dir / "dir/sub/b.txt");
  EXPECT_TRUE(fs::is_regular_file(*file));
  EXPECT_EQ(fs::file_size(*file), 0u);
  // Never over an existing entry, a dangling link included.
  write(dir / "kept.txt", "data");
  EXPECT_EQ(explorer::create_file(dir.path(), "kept.txt").message(),
            "\u201ckept.txt\u201d already exists.");
  EXPECT_EQ(read(dir / "kept.txt"), "data");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  EXPECT_FALSE(explorer::create_folder(dir.path(), "dangling"));
  auto folder = explorer::create_folder(dir.path(), "x/y");
  ASSERT_TRUE(folder);
  EXPECT_TRUE(fs::is_directory(dir / "x/y"));
}

TEST(ExplorerOpsTest, RenamesWithoutReplacing) {
  test_support::TempDir dir;
  write(dir / "a.txt", "a");
  write(dir / "b.txt", "b");
  EXPECT_EQ(explorer::rename_entry(dir / "a.txt", "b.txt").message(),
            "\u201cb.txt\u201d already exists.");
  EXPECT_EQ(read(dir / "b.txt"), "b");
  EXPECT_FALSE(explorer::rename_entry(dir / "a.txt", "x/y"));
  EXPECT_EQ(*explorer::rename_entry(dir / "a.txt", "a.txt"), dir / "a.txt");
  auto renamed = explorer::rename_entry(dir / "a.txt", " c.txt ");
  ASSERT_TRUE(renamed);
  EXPECT_EQ(read(dir / "c.txt"), "a");
  EXPECT_FALSE(fs::exists(dir / "a.txt"));
  // A second name of the same file (as a disk that ignores case shows it) is the file
  // itself: the rename goes through.
  fs::create_hard_link(dir / "c.txt", dir / "C.txt");
  EXPECT_TRUE(explorer::rename_entry(dir / "c.txt", "C.txt"));
}

TEST(ExplorerOpsTest, MovesIntoFoldersButNeverIntoThemselvesOrOverEntries) {
  test_support::TempDir dir;
  write(dir / "src/a.txt", "a");
  write(dir / "dst/a.txt", "other");
  fs::create_directories(dir / "src/inner");
  struct Case {
    fs::path source, destination;
    const char* error;
  };
  const Case refused[] = {
      {dir / "src", dir / "src/inner", "A folder can't be moved into itself."},
      {dir / "src", dir / "src", "A folder can't be moved into itself."},
      {dir / "src/a.txt", dir / "dst", "\u201ca.txt\u201d already exists in \u201cdst\u201d."},
      {dir / "src/a.txt", dir / "dst/a.txt", "Choose a destination folder."},
  };
  for (const Case& c : refused)
    EXPECT_EQ(explorer::move_entry(c.source, c.destination).message(), c.error) << c.source;
  EXPECT_EQ(read(dir / "src/a.txt"), "a");
  EXPECT_EQ(read(dir / "dst/a.txt"), "other");
  // Already there: nothing happens.
  EXPECT_EQ(*explorer::move_entry(dir / "src/a.txt", dir / "src"), dir / "src/a.txt");
  // A link to a folder may go into that folder.
  fs::create_directory_symlink(dir / "src/inner", dir / "link");
  EXPECT_TRUE(explorer::move_entry(dir / "link", dir / "src/inner"));
  auto moved = explorer::move_entry(dir / "src", dir / "dst");
  ASSERT_TRUE(moved) << moved.message();
  EXPECT_EQ(read(dir / "dst/src/a.txt"), "a");
}

TEST(ExplorerOpsTest, CopiesUnderFreeCopyNames) {
  test_support::TempDir dir;
  write(dir / "a.txt", "a");
  write(dir / ".env", "e");
  write(dir / "data.backup.json", "d");
  write(dir / "my.lib/x.txt", "x");
  write(dir / "other/keep", "");
  struct Case {
    const char* source;
    const char* folder;
    const char* copy;
  };
  const Case cases[] = {
      {"a.txt", "", "a copy.txt"},   {"a.txt", "", "a copy 2.txt"},
      {".env", "", ".env copy"},     {"data.backup.json", "", "data.backup copy.json"},
      {"my.lib", "", "my.lib copy"}, {"a.txt", "other", "other/a.txt"},
  };
  for (const Case& c : cases) {
    auto copy = explorer::copy_entry(dir / c.source, dir / c.folder);
    ASSERT_TRUE(copy) << copy.message();
    EXPECT_EQ(*copy, dir / c.copy);
  }
  EXPECT_EQ(read(dir / "a copy 2.txt"), "a");
  EXPECT_EQ(read(dir / "my.lib copy/x.txt"), "x");
  EXPECT_EQ(explorer::copy_entry(dir / "my.lib", dir / "my.lib").message(),
            "A folder can't be copied into itself.");
}

TEST(ExplorerOpsTest, CopiesLinksAsLinksAndKeepsWhatAFailedCopyMade) {
  test_support::TempDir dir;
  write(dir / "tree/a.txt", "a");
  fs::create_symlink("a.txt", dir / "tree/to-a");
  ASSERT_TRUE(explorer::copy_recursive(dir / "tree", dir / "copied"));
  EXPECT_TRUE(fs::is_symlink(dir / "copied/to-a"));
  EXPECT_EQ(fs::read_symlink(dir / "copied/to-a"), "a.txt");
  // A FIFO half way is refused without blocking; what was copied before it stays.
  write(dir / "tree/sub/b.txt", "b");
  ASSERT_EQ(::mkfifo((dir / "tree/sub/pipe").c_str(), 0600), 0);
  EXPECT_EQ(explorer::copy_recursive(dir / "tree", dir / "again").message(),
            "Only files, folders and links can be copied.");
  EXPECT_TRUE(fs::is_directory(dir / "again/sub"));
  for (const auto& entry : fs::recursive_directory_iterator(dir / "again")) {
    const fs::path rel = fs::relative(entry.path(), dir / "again");
    if (entry.is_regular_file()) EXPECT_EQ(read(entry.path()), read(dir / "tree" / rel)) << rel;
  }
}
