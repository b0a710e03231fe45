// The recovery folder as a kill left it between a text's write and its rename: a whole
// text in a killed writer's temporary is kept under its name and named by the next start;
// anything less than whole goes.
#include <sys/stat.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "workspace/recovery.h"

namespace fs = std::filesystem;
using test_support::read_all;
using test_support::write_all;

namespace {

// A pid that no process can have.
std::string dead_pid() {
  long pid_max = 0;
  std::ifstream("/proc/sys/kernel/pid_max") >> pid_max;
  return std::to_string(pid_max + 1);
}

// The one folder keep_unsaved made under `recovery`.
fs::path only_folder(const fs::path& recovery) {
  std::vector<fs::path> folders(fs::directory_iterator(recovery), {});
  EXPECT_EQ(folders.size(), 1u);
  return folders.empty() ? fs::path() : folders[0];
}

}  // namespace

TEST(Recovery, AWholeTextLeftInAKilledWritersTemporaryIsKeptAndNamed) {
  struct Case {
    const char* what;
    std::string temporary;  // what the killed writer left of "b.txt"'s text
    bool old_index;         // kept.txt as an earlier version wrote it: no size or checksum
    bool kept;
  };
  const std::string text = "the second text\n";
  std::string flipped = text;
  flipped[4] = 'X';
  const Case cases[] = {
      {"whole", text, false, true},
      {"cut short", text.substr(0, 7), false, false},
      {"same size, other bytes", flipped, false, false},
      {"empty", "", false, false},
      {"earlier index", text, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::TempDir dir;
    const fs::path recovery = dir / "recovery";
    auto made = workspace::keep_unsaved(
        recovery, {{fs::path("/p/a.txt"), "first"}, {fs::path("/p/b.txt"), text}});
    ASSERT_TRUE(made.ok()) << made.message();
    const fs::path folder = *made;
    // The kill came after b.txt's temporary was written, before its rename.
    fs::remove(folder / "b.txt");
    const fs::path temporary = folder / (".b.txt." + dead_pid() + ".3.tmp");
    write_all(temporary, c.temporary);
    fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write);  // as written
    if (c.old_index) write_all(folder / "kept.txt", "a.txt\t/p/a.txt\nb.txt\t/p/b.txt\n");

    const std::optional<std::string> report = workspace::take_recovery_report(recovery);
    ASSERT_TRUE(report);
    const std::string files = c.kept ? "2 files" : "1 file";
    EXPECT_EQ(*report,
              "Unsaved changes of " + files + " were kept in \u201c" + folder.string() + "\u201d.");
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_EQ(fs::exists(folder / "b.txt"), c.kept);
    if (c.kept) {
      EXPECT_EQ(read_all(folder / "b.txt"), text);
      EXPECT_EQ(fs::status(folder / "b.txt").permissions(),
                fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_EQ(read_all(folder / "a.txt"), "first");
  }
}

// A name may hold a TAB: its whole temporary is known all the same. A text already under
// its name stays as it is, and the temporary beside it goes, however whole.
TEST(Recovery, ATextUnderItsNameIsNeverReplacedByATemporary) {
  test_support::TempDir dir;
  const fs::path recovery = dir / "recovery";
  auto made = workspace::keep_unsaved(
      recovery, {{fs::path("/p/tab\there.txt"), "tabbed"}, {fs::path("/p/c.txt"), "c"}});
  ASSERT_TRUE(made.ok()) << made.message();
  fs::rename(*made / "tab\there.txt", *made / (".tab\there.txt." + dead_pid() + ".0.tmp"));
  const fs::path beside = *made / (".c.txt." + dead_pid() + ".1.tmp");
  write_all(beside, "c");
  write_all(*made / "c.txt", "c, written once more");
  const std::optional<std::string> report = workspace::take_recovery_report(recovery);
  ASSERT_TRUE(report);
  EXPECT_NE(report->find("2 files"), std::string::npos) << *report;
  EXPECT_EQ(read_all(*made / "tab\there.txt"), "tabbed");
  EXPECT_EQ(read_all(*made / "c.txt"), "c, written once more");
  EXPECT_FALSE(fs::exists(beside));
  EXPECT_EQ(only_folder(recovery), *made);
}

// An index that is no regular file (a FIFO, a link to a device) is no index: the start
// that reads it goes on at once, and still names the texts the folder holds.
TEST(Recovery, AnIndexThatIsAFifoOrALinkToADeviceIsPassedOverAtOnce) {
  for (const bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "a FIFO" : "a link to /dev/zero");
    test_support::TempDir dir;
    const fs::path recovery = dir / "recovery";
    auto made = workspace::keep_unsaved(recovery, {{fs::path("/p/a.txt"), "kept"}});
    ASSERT_TRUE(made.ok()) << made.message();
    const fs::path index = *made / "kept.txt";
    fs::remove(index);
    if (fifo) {
      ASSERT_EQ(::mkfifo(index.c_str(), 0600), 0);
    } else {
      fs::create_symlink("/dev/zero", index);
    }
    const std::optional<std::string> report = workspace::take_recovery_report(recovery);
    ASSERT_TRUE(report);
    EXPECT_EQ(*report,
              "Unsaved changes of 1 file were kept in \u201c" + made->string() + "\u201d.");
    EXPECT_EQ(read_all(*made / "a.txt"), "kept");
  }
}

// What the index reads back of the lines its writer makes, a name holding a TAB too; a
// line that names no text is passed over.
TEST(Recovery, TheIndexReadsBackWhatItsWriterWrote) {
  workspace::TextChecksum sum;
  sum.add("some text");
  const std::string text = workspace::recovery_index_line("a.txt", sum, "/p/a.txt") +
                           workspace::recovery_index_line("tab\there.txt", sum, "untitled") +
                           "old.txt\t/p/old.txt\n" + "\tno name\n" + "no tab\n";
  const std::vector<workspace::KeptEntry> read = workspace::parse_recovery_index(text);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].name, "a.txt");
  ASSERT_TRUE(read[0].whole);
  EXPECT_EQ(read[0].whole->size, 9u);
  EXPECT_EQ(read[0].whole->value, sum.value);
  EXPECT_EQ(read[1].name, "tab\there.txt");
  EXPECT_EQ(read[2].name, "old.txt");
  EXPECT_FALSE(read[2].whole);
}
