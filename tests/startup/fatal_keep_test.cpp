// A fatal error (an allocation that failed, a fault) on any thread keeps the unsaved texts
// in the recovery folder as a signal's quit does, and the next start names the folder.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/sanitizer.h"
#include "support/temp_dir.h"
#include "workspace/recovery.h"

namespace fs = std::filesystem;
using test_support::read_all;

namespace {

const std::string kChild = std::string(ORVANE_TEST_HELPERS_DIR) + "/fatal_keeper_child";

}  // namespace

TEST(FatalKeep, AFatalErrorKeepsTheUnsavedTextsAsTheSignalsQuitDoes) {
  if (test_support::kSanitized) GTEST_SKIP() << "the sanitizer reports the fault its own way";
  // Comes to 100,005 bytes: 100,000 letters, a newline and "end" with its newline. The child has
  // to hold this same text, since its kept copy is compared byte for byte below.
  const std::string big = std::string(100'000, 'd') + "\nend\n";
  for (const char* failure : {"bad-alloc", "segv"}) {
    for (const char* thread : {"main", "other"}) {
      SCOPED_TRACE(std::string(failure) + " on " + thread);
      test_support::TempDir dir;
      const fs::path recovery = dir / "config" / "recovery";
      platform::SpawnOptions options;
      // The child takes its arguments by position: the recovery folder, the kind of failure, then
      // the thread that fails.
      options.argv = {kChild, recovery.string(), failure, thread};
      // Points the state folder into this run's own temporary folder, so the crash.log found below
      // can only come from this child, not from an earlier of the four runs.
      options.env = {{"XDG_STATE_HOME", (dir / "state").string()}};
      options.discard_output = true;
      auto child = platform::spawn(options);
      ASSERT_TRUE(child.ok()) << child.message();
      const platform::ExitStatus status = child->wait();
      EXPECT_FALSE(status.success()) << status.describe();
      EXPECT_TRUE(fs::exists(dir / "state" / "orvane" / "crash.log")) << "the record comes first";

      // Must stop the test here: the directory_iterator below throws when the folder is missing,
      // and folders[0] needs the one entry that the size check guarantees.
      ASSERT_TRUE(fs::is_directory(recovery));
      // The empty braces make a default directory_iterator, which is the end of the range.
      std::vector<fs::path> folders(fs::directory_iterator(recovery), {});
      ASSERT_EQ(folders.size(), 1u);
      const fs::path kept = folders[0];
      EXPECT_EQ(fs::status(kept).permissions(), fs::perms::owner_all);
      EXPECT_EQ(read_all(kept / "a.txt"), "first\r\nsecond");
      EXPECT_EQ(read_all(kept / "Untitled.txt"), big);
      EXPECT_EQ(fs::status(kept / "a.txt").permissions(),
                fs::perms::owner_read | fs::perms::owner_write);
      // The index is the one the signal's quit writes for the same texts.
      auto same = workspace::keep_unsaved(
          dir / "signal", {{fs::path("/p/a.txt"), "first\r\nsecond"}, {std::nullopt, big}});
      // Comparing with a folder that keep_unsaved writes in this process ties both ways of keeping
      // to one index format, without spelling that format out here.
      ASSERT_TRUE(same.ok()) << same.message();
      EXPECT_EQ(read_all(kept / "kept.txt"), read_all(*same / "kept.txt"));
      // A name still ending in .tmp would mean that a file was left half way through its writing.
      for (const auto& entry : fs::directory_iterator(kept))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();

      const std::optional<std::string> report = workspace::take_recovery_report(recovery);
      ASSERT_TRUE(report);
      EXPECT_EQ(*report,
                "Unsaved changes of 2 files were kept in \u201c" + kept.string() + "\u201d.");
    }
  }
}
