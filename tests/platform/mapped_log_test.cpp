#include "platform/mapped_log.h"

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "ai/tools/temp_project.h"

using platform::MappedLog;
using test_support::TempProject;

namespace {

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// A reader beside the program sees each line as soon as it is appended, followed only by
// zeros, and the closed log holds exactly its text, also after it grew past its reserve.
TEST(MappedLog, ReadersSeeEachLineAtOnceAndTheClosedFileHoldsOnlyTheText) {
  for (size_t reserve : {size_t{16}, size_t{1} << 20}) {
    TempProject p;
    const auto path = p.root() / "frames.log";
    std::string expected;
    {
      auto log = MappedLog::open(path, reserve);
      ASSERT_TRUE(log) << log.message();
      for (int i = 0; i < 2000; ++i) {
        const std::string line = "frame " + std::to_string(i * 16667) + " 42\n";
        ASSERT_TRUE(log->append(line));
        expected += line;
        if (i % 500 != 0) continue;
        const std::string seen = file_bytes(path);
        ASSERT_GE(seen.size(), expected.size());
        EXPECT_EQ(seen.substr(0, expected.size()), expected);
        EXPECT_EQ(seen.find_first_not_of('\0', expected.size()), std::string::npos);
      }
      EXPECT_EQ(log->size(), expected.size());
      MappedLog moved = std::move(*log);
      EXPECT_TRUE(moved.append("last\n"));
      expected += "last\n";
    }
    EXPECT_EQ(file_bytes(path), expected) << "reserve " << reserve;
  }
}

TEST(MappedLog, AFileThatCannotBeCreatedIsAnError) {
  TempProject p;
  auto log = MappedLog::open(p.root() / "missing" / "frames.log");
  ASSERT_FALSE(log);
  EXPECT_FALSE(log.message().empty());
}
