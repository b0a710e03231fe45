// Saving with no memory left to gather the text (an address-space limit): the save fails
// with its sentence and the file is untouched, instead of the program ending on an
// uncaught std::bad_alloc with the text unsaved.
#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/sanitizer.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

TEST(SaveWithoutMemory, TheSaveFailsWithASentenceAndTheFileStays) {
  if (test_support::kSanitized)
    GTEST_SKIP() << "a sanitizer's shadow memory leaves no room under the address-space limit";
  test_support::TempDir dir;
  const fs::path file = dir / "big.txt";
  test_support::write_all(file, "before");
  platform::SpawnOptions options;
  options.argv = {std::string(ORVANE_TEST_HELPERS_DIR) + "/thread_limit_child", "save",
                  file.string()};
  auto run = platform::run(options);
  ASSERT_TRUE(run.ok()) << run.message();
  EXPECT_EQ(run->status.signal, 0) << run->out;
  EXPECT_TRUE(run->status.success()) << run->out;
  EXPECT_NE(run->out.find("save: There isn't enough memory left to write it."), std::string::npos)
      << run->out;
  EXPECT_EQ(test_support::read_all(file), "before");
}
