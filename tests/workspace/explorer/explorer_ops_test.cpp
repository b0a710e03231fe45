// The explorer's file operations on a temporary folder: names checked, entries created,
// renamed, moved and copied without replacing anything, failures as sentences.
#include "workspace/explorer/ops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <optional>
#include <set>

#include "platform/rename.h"
#include "support/temp_dir.h"
#include "support/tmpfs.h"

namespace fs = std::filesystem;
namespace explorer = workspace::explorer;

namespace {

// Makes the missing parent folders first, so a test can name a nested path such as
// "tree/sub/b.txt" directly. An existing file is truncated, and binary mode keeps the bytes
// exactly as given.
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A file that can't be opened reads as "", the same as an empty one, so a test that must tell the
// two apart checks for existence too.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One level only, hidden names included, which is what lets the tests notice a leftover temporary.
// A set, because a directory is listed in no fixed order.
std::set<std::string> entries_of(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// Every entry under `root` (itself included, as "") with what makes it that entry: a
// link's target, a file's bytes, a FIFO or folder by its kind.
std::map<std::string, std::string> tree_of(const fs::path& root) {
  std::map<std::string, std::string> out;
  const auto describe = [](const fs::path& p) -> std::string {
    // The status of the entry itself, without following a link: a link to a file would otherwise
    // be described as that file, and a dangling one as missing.
    const fs::file_status st = fs::symlink_status(p);
    if (fs::is_symlink(st)) return "link to " + fs::read_symlink(p).string();
    if (fs::is_regular_file(st)) return "file " + read(p);
    return fs::is_directory(st) ? "folder" : "other";
  };
  // Nothing at `root` gives an empty map, while a dangling link still counts as an entry.
  if (!fs::exists(fs::symlink_status(root))) return out;
  out[""] = describe(root);
  // A link to a folder ends here with its one "" entry. Going on would list the folder it points
  // to as if it belonged to the link.
  if (!fs::is_directory(fs::symlink_status(root))) return out;
  // The iterator doesn't descend into linked folders by default, so a link inside the tree stays
  // one entry as well.
  for (const auto& entry : fs::recursive_directory_iterator(root))
    out[fs::relative(entry.path(), root).string()] = describe(entry.path());
  return out;
}

// A pid that no process can have.
std::string dead_pid() {
  // Linux hands out pids below this limit, so one above it belongs to no process: a limit of 32768
  // gives "32769".
  long pid_max = 0;
  std::ifstream("/proc/sys/kernel/pid_max") >> pid_max;
  return std::to_string(pid_max + 1);
}

}  // namespace

TEST(ExplorerOpsTest, NamesAreTrimmedAndChecked) {
  struct Case {
    const char* typed;
    bool nested;
    const char* result;  // the name, or the error sentence
  };
  // One trailing slash is dropped, but an empty, "." or ".." part makes the name invalid, as does
  // a leading slash. "//" has no name left at all and so gets the sentence for an empty one. A
  // slash between parts passes only with `nested`: "dir/sub/b.txt" is accepted, "a/b" without it
  // is refused.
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
  // The length is given because a plain literal would end at the NUL and arrive as the valid name
  // "a". The table's `const char*` can't carry this case for the same reason.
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
  // The link's target doesn't exist, so a check that follows links would take the name for a free
  // one.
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
  // A rename takes a single name, not a path: it can't be used to move the entry to another
  // folder.
  EXPECT_FALSE(explorer::rename_entry(dir / "a.txt", "x/y"));
  // The entry's present name is not a clash with itself; the call succeeds and returns the same
  // path.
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
  // In order: a destination below the source, the source itself as destination, a name already
  // taken in the destination, and a destination that is a file.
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
  // The source is the link, not the folder it points to. Were it resolved first, this would look
  // like moving "src/inner" into itself and be refused.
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
  // The order matters: the second "a.txt" finds "a copy.txt" taken by the first and gets "a copy
  // 2.txt". The suffix goes before the last extension, but the leading dot of ".env" starts none,
  // and a folder's name is never split. In "other" the name is free and stays as it is.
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

TEST(ExplorerOpsTest, CopiesLinksAsLinksAndAFailedCopyLeavesNothing) {
  test_support::TempDir dir;
  write(dir / "tree/a.txt", "a");
  // The target is relative to the link's own folder, so an unchanged copy of the link points to
  // the copied "a.txt", not to the original.
  fs::create_symlink("a.txt", dir / "tree/to-a");
  ASSERT_TRUE(explorer::copy_recursive(dir / "tree", dir / "copied"));
  EXPECT_TRUE(fs::is_symlink(dir / "copied/to-a"));
  EXPECT_EQ(fs::read_symlink(dir / "copied/to-a"), "a.txt");
  // A FIFO half way is refused without blocking; the copy is whole or absent, and its
  // temporary goes with it.
  write(dir / "tree/sub/b.txt", "b");
  // Opening a FIFO for reading normally waits for a writer, and there is none here: a copy that
  // opened it would hang the test.
  ASSERT_EQ(::mkfifo((dir / "tree/sub/pipe").c_str(), 0600), 0);
  EXPECT_EQ(explorer::copy_recursive(dir / "tree", dir / "again").message(),
            "Only files, folders and links can be copied.");
  EXPECT_EQ(entries_of(dir.path()), (std::set<std::string>{"copied", "tree"}));
}

// What a writer has not finished is never copied: a Duplicate of a folder in which a
// copy was killed, or a save is under way, holds only the whole entries.
TEST(ExplorerOpsTest, ADuplicatedFolderLeavesOutWritersTemporaries) {
  test_support::TempDir dir;
  const std::string dead = dead_pid();
  write(dir / "tree/a.txt", "a");
  // Has the same shape as the temporaries below except for its ".old" ending, and must be copied.
  write(dir / ("tree/.a.txt." + dead + ".0.old"), "kept");
  write(dir / ("tree/.big copy.bin." + dead + ".3.tmp"), "part");
  // This process's own pid stands for a writer still at work; its temporary is left out just like
  // a dead writer's.
  write(dir / ("tree/sub/.b.txt." + std::to_string(::getpid()) + ".1.tmp"), "part");
  // A temporary can be a folder, and then everything below it is left out too.
  write(dir / ("tree/.half copy." + dead + ".0.tmp/c.txt"), "part");
  auto copy = explorer::copy_entry(dir / "tree", dir.path());
  ASSERT_TRUE(copy) << copy.message();
  EXPECT_EQ(*copy, dir / "tree copy");
  EXPECT_EQ(entries_of(*copy),
            (std::set<std::string>{"a.txt", ".a.txt." + dead + ".0.old", "sub"}));
  // "sub" itself is copied although its only entry is not.
  EXPECT_TRUE(entries_of(*copy / "sub").empty());
}

// Across file systems a move is a whole copy and then the removal of the source: the
// renames between folders fail here as they do between disks.
TEST(ExplorerOpsTest, MovesAcrossFileSystemsAsAWholeCopyAndThenRemoveTheSource) {
  test_support::TempDir dir;
  write(dir / "src/a.txt", "a");
  write(dir / "src/tree/b.txt", "b");
  write(dir / "src/tree/deep/c.txt", "c");
  fs::create_symlink("b.txt", dir / "src/tree/to-b");
  fs::create_symlink("tree", dir / "src/to-tree");
  ::chmod((dir / "src/a.txt").c_str(), 0751);
  write(dir / "src/odd/d.txt", "d");
  ASSERT_EQ(::mkfifo((dir / "src/odd/pipe").c_str(), 0600), 0);
  fs::create_directories(dir / "dst");
  struct AcrossDevices {
    // The destructor switches this back even when a failed ASSERT leaves the test early, so later
    // tests in the process get ordinary renames again.
    AcrossDevices() { platform::set_renames_cross_devices(true); }
    ~AcrossDevices() { platform::set_renames_cross_devices(false); }
  };
  // Held in an optional so that the switch can be turned off before the end of the test.
  std::optional<AcrossDevices> across(std::in_place);
  struct Case {
    const char* name;
    const char* error;  // none: moved
  };
  const Case cases[] = {
      {"a.txt", nullptr},
      {"tree", nullptr},
      {"to-tree", nullptr},
      {"odd", "Only files, folders and links can be copied."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken before the move, since it is compared with the source after a refusal and with the
    // destination after a success.
    const auto before = tree_of(dir / "src" / c.name);
    auto moved = explorer::move_entry(dir / "src" / c.name, dir / "dst");
    if (c.error) {
      EXPECT_EQ(moved.message(), c.error);
      EXPECT_EQ(tree_of(dir / "src" / c.name), before) << "the source is whole";
      EXPECT_FALSE(fs::exists(dir / "dst" / c.name));
    } else {
      ASSERT_TRUE(moved) << moved.message();
      EXPECT_EQ(*moved, dir / "dst" / c.name);
      EXPECT_EQ(tree_of(dir / "dst" / c.name), before);
      // "to-tree" is moved after "tree", so a link left behind would dangle, and a plain `exists`
      // would report it as gone.
      EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "src" / c.name)));
    }
  }
  across.reset();
  EXPECT_EQ(entries_of(dir / "src"), (std::set<std::string>{"odd"})) << "no temporaries";
  EXPECT_EQ(entries_of(dir / "dst"), (std::set<std::string>{"a.txt", "to-tree", "tree"}));
  // `tree_of` records no permissions, so they are checked here; 0751 is not a mode a newly created
  // file gets by default.
  EXPECT_EQ(fs::status(dir / "dst/a.txt").permissions(), static_cast<fs::perms>(0751));
}

// The same on a real second file system, where this system lets a test mount one.
TEST(ExplorerOpsTest, MovesToAndFromAMountedFileSystem) {
  test_support::TempDir dir;
  const fs::path mount = dir / "mnt";
  // Declared after `dir`, and therefore destroyed before the temporary folder that holds the mount
  // point.
  const test_support::Tmpfs tmpfs(mount, "16m");
  if (tmpfs.failure) GTEST_SKIP() << "a tmpfs can't be mounted here: " << *tmpfs.failure;
  write(dir / "tree/a.txt", "a");
  write(dir / "tree/deep/b.txt", "b");
  write(dir / "file.txt", "f");
  const auto tree = tree_of(dir / "tree");
  for (const char* name : {"tree", "file.txt"}) {
    SCOPED_TRACE(name);
    const auto before = tree_of(dir / name);
    auto there = explorer::move_entry(dir / name, mount);
    ASSERT_TRUE(there) << there.message();
    EXPECT_EQ(tree_of(mount / name), before);
    EXPECT_FALSE(fs::exists(dir / name));
    // Going back needs the name to be free again, so it also depends on the first move having
    // removed its source.
    auto back = explorer::move_entry(mount / name, dir.path());
    ASSERT_TRUE(back) << back.message();
    EXPECT_EQ(tree_of(dir / name), before);
    // Hidden entries count as well, so a temporary left on the mounted side would fail this.
    EXPECT_TRUE(fs::is_empty(mount));
  }
  EXPECT_EQ(entries_of(dir.path()), (std::set<std::string>{"file.txt", "mnt", "tree"}));
}
