/*
 * Exercises file writing, reading and setting aside against real files in a temporary folder. A
 * write normally replaces the file with a new one, but goes in place where a replacement would
 * break something: hard links, devices, or a folder that takes no new entries. In-place writes
 * first keep a copy of the old content, and many tests provoke a failure or a kill to see that
 * this copy is used, reported or removed at the right time. Inode numbers, modes and entry counts
 * tell the two ways of writing apart and reveal leftovers.
 */
#include "platform/fs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class FsTest : public testing::Test {
 protected:
  // Follows symlinks and needs an existing path. The mask keeps the setuid, setgid and sticky bits
  // as well as the permissions.
  mode_t mode_of(const fs::path& p) {
    struct stat st;
    stat(p.c_str(), &st);
    return st.st_mode & 07777;
  }
  // An unchanged inode shows that a file was written in place, since a rename over it brings
  // another one.
  ino_t inode_of(const fs::path& p) {
    struct stat st;
    stat(p.c_str(), &st);
    return st.st_ino;
  }
  // `write_file_atomic` while files may grow to 16 bytes only.
  static Result<void> write_with_size_limit(const fs::path& f, std::string_view data) {
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    // Growing a file past the limit raises SIGXFSZ, which kills the process by default. With the
    // signal ignored, the write fails with EFBIG instead and the code under test can react.
    auto* previous = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Lowering just the soft limit lets the process raise it again without privileges.
    small.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &small);
    auto r = platform::write_file_atomic(f, data);
    // The limit goes back before the signal handler does, so there is no moment when the small
    // limit could kill the process.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    return r;
  }
  // The files (and links) under `folder`, sorted; with `files_only` no folders.
  static std::vector<fs::path> entries_under(const fs::path& folder, bool files_only = false) {
    std::vector<fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
      if (!files_only || !e.is_directory()) out.push_back(e.path());
    // Directory iteration has no fixed order; sorting lets callers compare whole vectors.
    std::sort(out.begin(), out.end());
    return out;
  }
  // A pid that no process can have.
  static std::string dead_pid() {
    // Linux hands out process ids below pid_max, so one above it is never in use.
    long pid_max = 0;
    std::ifstream("/proc/sys/kernel/pid_max") >> pid_max;
    return std::to_string(pid_max + 1);
  }
  // Must be declared before dir_, which is initialised from it.
  test_support::TempDir box_;
  fs::path dir_ = box_.path();
};

}  // namespace

TEST_F(FsTest, WritesNewFileWithGivenModeAndLeavesNoTemporaries) {
  fs::path f = dir_ / "ai.json";
  ASSERT_TRUE(platform::write_file_atomic(f, "{}", 0600).ok());
  EXPECT_EQ(test_support::read_all(f), "{}");
  EXPECT_EQ(mode_of(f), 0600u);
  // The iterator lists dot files too, so a temporary left behind would make the count 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 1);
}

TEST_F(FsTest, ReplacingKeepsTheExistingMode) {
  fs::path f = dir_ / "run.sh";
  std::ofstream(f) << "old";
  chmod(f.c_str(), 0751);
  // The mode argument counts for a new file only; here the existing 0751 wins over 0600.
  ASSERT_TRUE(platform::write_file_atomic(f, "new", 0600).ok());
  EXPECT_EQ(test_support::read_all(f), "new");
  EXPECT_EQ(mode_of(f), 0751u);
}

TEST_F(FsTest, WritesThroughASymlink) {
  fs::create_directories(dir_ / "real");
  std::ofstream(dir_ / "real" / "target.txt") << "old";
  // The target is relative to the link's own folder, not to the working directory, and the writer
  // has to resolve it that way.
  fs::create_symlink("real/target.txt", dir_ / "link.txt");
  ASSERT_TRUE(platform::write_file_atomic(dir_ / "link.txt", "new").ok());
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.txt"));
  EXPECT_EQ(test_support::read_all(dir_ / "real" / "target.txt"), "new");
}

TEST_F(FsTest, AFolderThatTakesNoEntriesGetsAnInPlaceWrite) {
  fs::path f = dir_ / "settings.json";
  std::ofstream(f) << "precious";
  ino_t before = inode_of(f);
  chmod(dir_.c_str(), 0500);  // no new entries in the folder
  auto r = platform::write_file_atomic(f, "new");
  // Restored before the first assertion, so that a failing test does not leave a folder that can't
  // be emptied.
  chmod(dir_.c_str(), 0700);
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(test_support::read_all(f), "new");
  EXPECT_EQ(inode_of(f), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 1);
  ASSERT_FALSE(platform::write_file_atomic(dir_, "x").ok());  // a folder is never replaced
}

TEST_F(FsTest, AFileWithoutWritePermissionIsRefusedAsReadOnly) {
  // Renaming over a file needs write permission on its folder alone, so without a look at the
  // file's own mode these writes would succeed. None of the three modes lets the owner write.
  for (mode_t mode : {0444, 0555, 0400}) {
    // The detour through "sub/.." shows that the message names just the last part of the path.
    fs::path f = dir_ / "sub" / ".." / "locked.txt";
    std::ofstream(dir_ / "locked.txt") << "keep";
    fs::create_directories(dir_ / "sub");
    chmod(f.c_str(), mode);
    auto r = platform::write_file_atomic(f, "new");
    ASSERT_FALSE(r.ok()) << std::oct << mode;
    EXPECT_EQ(r.message(), "Can't write “locked.txt”: it is read-only.");
    EXPECT_EQ(test_support::read_all(f), "keep");
    EXPECT_EQ(mode_of(f), mode);
    // Without this the next round could not open the file to write "keep" again.
    chmod(f.c_str(), 0644);
  }
}

TEST_F(FsTest, AHardLinkedFileIsWrittenInPlaceAndKeepsItsLinks) {
  fs::path f = dir_ / "a.txt";
  std::ofstream(f) << "old text";
  fs::create_hard_link(f, dir_ / "b.txt");
  chmod(f.c_str(), 0640);
  ino_t before = inode_of(f);
  // A rename would give a.txt a new inode and leave b.txt with the old text, which is why a file
  // with several links is written in place.
  ASSERT_TRUE(platform::write_file_atomic(f, "new").ok());
  EXPECT_EQ(test_support::read_all(dir_ / "b.txt"), "new");
  EXPECT_EQ(inode_of(f), before);
  EXPECT_EQ(fs::hard_link_count(f), 2u);
  EXPECT_EQ(mode_of(f), 0640u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 2);  // the kept copy is gone
}

TEST_F(FsTest, AFailedInPlaceWritePutsTheOldContentBack) {
  fs::path f = dir_ / "a.txt";
  // These 3 bytes fit under the 16-byte limit, so both keeping the copy and putting it back
  // succeed, while the 100 new bytes don't fit.
  std::ofstream(f) << "old";
  fs::create_hard_link(f, dir_ / "b.txt");
  // The new text fails part way.
  auto r = write_with_size_limit(f, std::string(100, 'x'));
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.message().find("Can't write “a.txt”"), std::string::npos) << r.message();
  // Read through the other link, which shows that the shared inode holds the old text again.
  EXPECT_EQ(test_support::read_all(dir_ / "b.txt"), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 2);
}

TEST_F(FsTest, TemporariesOfDeadWritersAreRemovedBeforeAWrite) {
  long pid_max = 0;
  std::ifstream("/proc/sys/kernel/pid_max") >> pid_max;
  // If pid_max could not be read, the "dead" id would come out as 1, which is a running process.
  ASSERT_GT(pid_max, 0);
  const std::string dead = std::to_string(pid_max + 1);  // no process can have it
  const std::string live = std::to_string(getpid());
  struct Case {
    std::string name;
    bool stays;
  };
  // A temporary is named from a dot, the file name, the writer's process id, a counter and ".tmp".
  // A name is removed only when it matches this fully for "f.txt" and the process is gone.
  const std::vector<Case> cases = {
      {".f.txt." + dead + ".0.tmp", false},  {".f.txt." + dead + ".12.tmp", false},
      {".f.txt." + live + ".3.tmp", true},    // a writer that still runs
      {".f.txt." + dead + ".x.tmp", true},    // not a name this writer gives
      {".f.txt.5." + dead + ".0.tmp", true},  // a temporary of "f.txt.5"
      {".g.txt." + dead + ".0.tmp", true},    // another file's
      {"f.txt." + dead + ".0.tmp", true},
  };
  for (const Case& c : cases) std::ofstream(dir_ / c.name) << "partial";
  ASSERT_TRUE(platform::write_file_atomic(dir_ / "f.txt", "data").ok());
  for (const Case& c : cases) EXPECT_EQ(fs::exists(dir_ / c.name), c.stays) << c.name;
}

TEST_F(FsTest, APrivateFileIsMadePrivateWhateverModeItHad) {
  fs::path f = dir_ / "ai.json";
  std::ofstream(f) << "{}";
  chmod(f.c_str(), 0644);
  // Unlike a plain write, which keeps an existing mode, this one forces 0600.
  ASSERT_TRUE(platform::write_private_file(f, "{\"key\": 1}").ok());
  EXPECT_EQ(mode_of(f), 0600u);
  fs::create_hard_link(f, dir_ / "other.json");
  chmod(f.c_str(), 0664);
  ASSERT_TRUE(platform::write_private_file(f, "{}").ok());  // in place
  // The mode belongs to the inode, so the change must show through the other link too.
  EXPECT_EQ(mode_of(dir_ / "other.json"), 0600u);
  EXPECT_EQ(test_support::read_all(dir_ / "other.json"), "{}");
}

TEST_F(FsTest, AFileStampChangesWithEveryWrite) {
  fs::path f = dir_ / "s.txt";
  EXPECT_FALSE(platform::file_stamp(f));
  std::ofstream(f) << "one";
  auto first = platform::file_stamp(f);
  ASSERT_TRUE(first);
  EXPECT_EQ(platform::file_stamp(f), first);
  // Both texts have 3 bytes, so a stamp made from the size alone would miss this write.
  ASSERT_TRUE(platform::write_file_atomic(f, "two").ok());  // same size, new inode
  EXPECT_NE(platform::file_stamp(f), first);
}

TEST_F(FsTest, ReadFileBoundsAndRefusesNonRegularFiles) {
  fs::path f = dir_ / "a.txt";
  std::ofstream(f) << "0123456789";
  // The limit is inclusive: 10 bytes pass with a limit of 10 and are refused with 9.
  EXPECT_EQ(platform::read_file(f, 10).value(), "0123456789");
  auto big = platform::read_file(f, 9);
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.message(), "Can't open “a.txt”: the file is too large.");
  ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here.
  EXPECT_FALSE(platform::read_file(dir_ / "pipe").ok());  // must not block
  // A device that never ends has to be refused by its type, as reading up to its end is
  // impossible.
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

TEST_F(FsTest, ASetAsideCopyIsNeverReplaced) {
  const fs::path f = dir_ / "session.json";
  const std::vector<std::string> broken = {"{first", "[second", "third}"};
  const std::vector<std::string> names = {"session.json.invalid", "session.json.invalid.1",
                                          "session.json.invalid.2"};
  // Each round takes the first free name: ".invalid" is used by the first file, so the second gets
  // ".invalid.1" and the third ".invalid.2".
  for (size_t i = 0; i < broken.size(); ++i) {
    test_support::write_all(f, broken[i]);
    EXPECT_EQ(platform::set_aside_invalid(f), dir_ / names[i]);
  }
  for (size_t i = 0; i < broken.size(); ++i)
    EXPECT_EQ(test_support::read_all(dir_ / names[i]), broken[i]) << names[i];
  EXPECT_FALSE(fs::exists(f));
}

TEST_F(FsTest, OnlyAnUnusableRegularFileIsSetAside) {
  const auto refuse_all = [](std::string_view) { return false; };
  const auto accept_all = [](std::string_view) { return true; };
  test_support::write_all(dir_ / "good.json", "{}");
  platform::set_aside_if_unusable(dir_ / "good.json", 100, accept_all);
  EXPECT_TRUE(fs::exists(dir_ / "good.json"));
  // Over the limit counts as unusable, whatever the content.
  platform::set_aside_if_unusable(dir_ / "good.json", 1, accept_all);
  // The content is 2 bytes long, one over the limit of 1, so the file was moved although the check
  // accepts anything.
  EXPECT_EQ(test_support::read_all(dir_ / "good.json.invalid"), "{}");
  // A file switched off by a link to a FIFO (or a device) holds nothing to keep.
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  fs::create_symlink(dir_ / "fifo", dir_ / "off.json");
  // The check would refuse any content, so the link staying in place shows that the file type
  // decides first.
  platform::set_aside_if_unusable(dir_ / "off.json", 100, refuse_all);
  EXPECT_TRUE(fs::is_symlink(dir_ / "off.json"));
  platform::set_aside_if_unusable(dir_ / "missing.json", 100, refuse_all);
  EXPECT_FALSE(fs::exists(dir_ / "missing.json.invalid"));
}

// Follows one file through seven rounds of check and write, counting how often its content is
// read. A file last written by this process is taken as usable without reading it; a change from
// elsewhere makes the next check read it once.
TEST_F(FsTest, AFileIsReadForTheCheckOnlyUntilThisProcessWritesIt) {
  int reads = 0;
  const auto usable = [&](std::string_view text) {
    ++reads;
    return text.starts_with("{");
  };
  const fs::path f = dir_ / "state.json";
  struct Step {
    const char* what;
    std::function<void()> change;  // before the check and the write
    int reads;                     // the reads of the file so far
    bool set_aside;
  };
  // Since each round ends with a write from this process, the steps with no change add no read.
  // The rename and the outside write add one each, so the count goes from 0 to 1 to 2.
  const Step steps[] = {
      {"missing", [] {}, 0, false},
      {"written here", [] {}, 0, false},
      {"written here again", [] {}, 0, false},
      {"replaced by another",
       [&] {
         test_support::write_all(dir_ / "other", "{}");
         fs::rename(dir_ / "other", f);
       },
       1, false},
      {"written here after it", [] {}, 1, false},
      {"broken in place", [&] { test_support::write_all(f, "broken"); }, 2, true},
      {"written here after the break", [] {}, 2, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    platform::set_aside_if_unusable(f, 100, usable);
    EXPECT_EQ(reads, step.reads);
    EXPECT_EQ(fs::exists(dir_ / "state.json.invalid"), step.set_aside);
    ASSERT_TRUE(platform::write_file_atomic(f, "{\"n\": 1}").ok());
    // Removed so that the next round sees only what its own check sets aside.
    fs::remove(dir_ / "state.json.invalid");
  }
}

TEST_F(FsTest, WhatIsNotARegularFileIsWrittenThroughAndNeverRenamedOver) {
  // A device node of the test's own stands for /dev/null.
  const fs::path dev = dir_ / "dev";
  fs::create_directories(dev);
  // Creating a device node needs privileges that a test run may lack.
  if (::mknod((dev / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "no device nodes here: " << std::strerror(errno);
  // A node can exist and still refuse to open, for example on a file system mounted with nodev, so
  // creating it is not proof enough.
  const int probe = ::open((dev / "null").c_str(), O_WRONLY | O_CLOEXEC);
  if (probe < 0) GTEST_SKIP() << "device nodes can't be opened here: " << std::strerror(errno);
  ::close(probe);
  const mode_t device_mode = mode_of(dev / "null");
  ASSERT_EQ(mkfifo((dev / "fifo").c_str(), 0600), 0);
  fs::create_directories(dev / "folder");
  struct Case {
    const char* target;
    mode_t type;
    const char* refused;  // none: written
  };
  const Case cases[] = {
      {"null", S_IFCHR, nullptr},
      {"fifo", S_IFIFO, "Can't write “state.json”: it is a FIFO that nothing reads from."},
      {"folder", S_IFDIR, "Can't write “state.json”: it is a folder."},
  };
  const fs::path link = dir_ / "state.json";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    fs::remove(link);
    fs::create_symlink(dev / c.target, link);
    // The private write matters most here: it sets 0600 on ordinary files but must leave the mode
    // of a device as it was.
    for (bool secret : {false, true}) {
      auto r = secret ? platform::write_private_file(link, "{}")
                      : platform::write_file_atomic(link, "{}");
      if (c.refused) {
        EXPECT_EQ(r.message(), c.refused);
      } else {
        EXPECT_TRUE(r.ok()) << r.message();
      }
      struct stat st;
      ASSERT_EQ(::lstat((dev / c.target).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & S_IFMT, c.type);
      EXPECT_TRUE(fs::is_symlink(link));
      // The three entries are the device, the FIFO and the folder themselves.
      EXPECT_EQ(std::distance(fs::directory_iterator(dev), {}), 3) << "no temporaries";
    }
  }
  EXPECT_EQ(mode_of(dev / "null"), device_mode) << "a device keeps its mode";
}

// A state file that is a FIFO no one reads, or one whose reader takes nothing, is said
// as what it is, in words the user can act on, without waiting on it.
TEST_F(FsTest, AFifoThatNothingReadsIsSaidSo) {
  const fs::path fifo = dir_ / "state.json";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string said = "Can't write “state.json”: it is a FIFO that nothing reads from.";
  EXPECT_EQ(platform::write_file_atomic(fifo, "{}").message(), said);
  // A reader that holds it open and reads nothing: more than the pipe holds fills it.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // O_NONBLOCK lets the read end open at once, though no writer is there yet.
  ASSERT_GE(reader, 0);
  EXPECT_EQ(platform::write_file_atomic(fifo, std::string(size_t{4} << 20, 'x')).message(), said);
  ::close(reader);
  // The reason is the message turned into a statement about the given name, without the "Can't
  // write" part.
  EXPECT_EQ(platform::failure_reason(said, "state.json"),
            "state.json is a FIFO that nothing reads from");
}

TEST_F(FsTest, AWriteInPlaceThatCannotKeepTheOldContentLeavesTheFileAlone) {
  const fs::path f = dir_ / "a.txt";
  const std::string old(100, 'o');
  test_support::write_all(f, old);
  fs::create_hard_link(f, dir_ / "b.txt");
  // The kept copy of the old content can't be made, though the short new text would fit.
  auto r = write_with_size_limit(f, "new");
  // Copying the 100 old bytes fails at the 16-byte limit. The copy is made before the file is
  // touched, so the old content is still complete.
  EXPECT_EQ(r.message(),
            "Can't write “a.txt”: its old content can't be kept beside it (File "
            "too large).");
  EXPECT_EQ(test_support::read_all(dir_ / "b.txt"), old);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 2);
}

// Follows a kept copy from a killed write through three later writes. It is the last full version
// of the old text, so it may go only after the file itself has held that text again.
TEST_F(FsTest, AKeptCopyOfADeadWriterStaysUntilTheFileHoldsItsContentAgain) {
  const std::string dead = dead_pid();
  const std::string live = std::to_string(getpid());
  const fs::path f = dir_ / "f.txt";
  test_support::write_all(f, "the old con");  // a write in place was killed here
  fs::create_hard_link(f, dir_ / "g.txt");
  const fs::path kept = dir_ / (".f.txt." + dead + ".0.old");
  const fs::path partial = dir_ / (".f.txt." + dead + ".1.tmp");
  const fs::path live_kept = dir_ / (".f.txt." + live + ".9.old");
  test_support::write_all(kept, "the old content");
  test_support::write_all(partial, "the old");
  test_support::write_all(live_kept, "a writer that still runs");
  // The other ".old" file belongs to a running process, so it is no sign of an interrupted save.
  EXPECT_EQ(platform::interrupted_save_copy(f), kept);
  // Both names share one inode, but the copy carries the name f.txt and is looked up by it.
  EXPECT_EQ(platform::interrupted_save_copy(dir_ / "g.txt"), std::nullopt) << "another name";

  ASSERT_TRUE(platform::write_file_atomic(f, "new").ok());
  EXPECT_TRUE(fs::exists(kept)) << "the file still does not hold it";
  // A ".tmp" file is unfinished new content that nobody needs, so it goes at once, unlike the
  // ".old" copy.
  EXPECT_FALSE(fs::exists(partial));
  EXPECT_TRUE(fs::exists(live_kept));
  EXPECT_EQ(platform::interrupted_save_copy(f), kept);
  fs::create_symlink("f.txt", dir_ / "link.txt");
  EXPECT_EQ(platform::interrupted_save_copy(dir_ / "link.txt"), kept) << "through a link";

  // The file now equals the copy, which therefore stops being reported; the following write
  // removes it.
  ASSERT_TRUE(platform::write_file_atomic(f, "the old content").ok());
  EXPECT_EQ(platform::interrupted_save_copy(f), std::nullopt);
  ASSERT_TRUE(platform::write_file_atomic(f, "next").ok());
  EXPECT_FALSE(fs::exists(kept)) << "its content was back in the file";
  EXPECT_TRUE(fs::exists(live_kept));
}

// A user who may write a shared file but not add entries to its root-owned folder saves
// it in place, its old content kept whole in the state folder until the new content is
// flushed: a kill part way leaves the copy there, and the next open names it.
TEST_F(FsTest, AFileInAFolderTheUserCannotAddToIsSavedWithItsOldContentInTheStateFolder) {
  constexpr uid_t kNobody = 65534;
  const fs::path shared = dir_ / "shared";
  const fs::path state = dir_ / "state";
  const fs::path file = shared / "notes.txt";
  fs::create_directories(shared);
  fs::create_directories(state);
  // Lets the other user pass through this folder to reach the two below it.
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  ASSERT_EQ(::chown(state.c_str(), kNobody, kNobody), 0);
  test_support::ScopedEnv env;
  // This process must see the same state folder as the saver, because it looks up the interrupted
  // copy there itself.
  env.set("XDG_CONFIG_HOME", state.string()).set("HOME", state.string());
  const std::string old(size_t{64} << 10, 'o');
  struct Case {
    const char* what;
    size_t size;   // of the new content
    size_t limit;  // on the saver's file sizes; 0: none
    bool killed_part_way;
  };
  // The old content has 65536 bytes. In the second case the limit is 69632, so the copy of the old
  // content fits, while the new content of 131072 bytes is cut off part way.
  const Case cases[] = {
      {"a save", 100, 0, false},
      {"a save killed part way", old.size() * 2, old.size() + 4096, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::write_all(file, old);
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    const ino_t inode = inode_of(file);
    platform::SpawnOptions options;
    // The helper gets the user id, the size limit, the file and the size of the new content, which
    // it writes as a run of "n".
    options.argv = {std::string(ORVANE_TEST_HELPERS_DIR) + "/limited_saver",
                    std::to_string(kNobody), std::to_string(c.limit), file.string(),
                    std::to_string(c.size)};
    options.env = {{"XDG_CONFIG_HOME", state.string()}, {"HOME", state.string()}};
    auto saver = platform::run(options);
    ASSERT_TRUE(saver.ok()) << saver.message();
    // The helper reports with exit code 3 that it could not act as the other user.
    if (saver->status.code == 3) GTEST_SKIP() << "no saver as another user here: " << saver->err;
    EXPECT_EQ(inode_of(file), inode);
    EXPECT_EQ(entries_under(shared), std::vector<fs::path>{file}) << "nothing beside it";
    if (!c.killed_part_way) {
      EXPECT_TRUE(saver->status.success()) << saver->status.describe() << ": " << saver->err;
      EXPECT_EQ(test_support::read_all(file), std::string(c.size, 'n'));
      EXPECT_EQ(entries_under(state, true), std::vector<fs::path>{}) << "the copy went";
      continue;
    }
    // Here the signal keeps its default action and kills the saver, so no code runs that could put
    // the old content back.
    EXPECT_EQ(saver->status.signal, SIGXFSZ) << saver->status.describe() << ": " << saver->err;
    EXPECT_EQ(test_support::read_all(file), std::string(c.limit, 'n')) << "the file is cut";
    const std::optional<fs::path> copy = platform::interrupted_save_copy(file);
    ASSERT_TRUE(copy) << "nothing would tell the user";
    EXPECT_EQ(entries_under(state, true), std::vector<fs::path>{*copy});
    // Compared inside EXPECT_TRUE, so a failure does not print two texts of 64 KiB.
    EXPECT_TRUE(test_support::read_all(*copy) == old) << "the old content is not whole";
    // The copy is private to its owner although the file itself has mode 0666.
    EXPECT_EQ(mode_of(*copy), 0600u);
    fs::remove(*copy);
  }
}
