#include "platform/process_memory.h"

#include <gtest/gtest.h>

namespace {

using platform::resident_memory_from_status;

TEST(ProcessMemory, ReadsTheResidentFiguresOfAStatusText) {
  const std::string head = "Name:\torvane\nVmPeak:\t  900000 kB\nVmRSSx:\t 1 kB\n";
  struct Case {
    std::string status;
    std::optional<long> total, anonymous, file, shared;
  };
  const Case cases[] = {
      {head + "VmRSS:\t   61234 kB\nRssAnon:\t   30000 kB\nRssFile:\t   29000 kB\n"
              "RssShmem:\t    2234 kB\n",
       61234, 30000, 29000, 2234},
      // Older kernels give the total alone; the split reads as zero.
      {head + "VmRSS:\t 5000 kB\n", 5000, 0, 0, 0},
      // The last line need not end in a newline.
      {"VmRSS: 7 kB", 7, 0, 0, 0},
      // A line whose name only starts with the field's is another field.
      {head, std::nullopt, {}, {}, {}},
      {"VmRSS:\t kB\n", std::nullopt, {}, {}, {}},
      {"", std::nullopt, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    auto m = resident_memory_from_status(c.status);
    ASSERT_EQ(m.has_value(), c.total.has_value());
    if (!m) continue;
    EXPECT_EQ(m->total_kib, *c.total);
    EXPECT_EQ(m->anonymous_kib, *c.anonymous);
    EXPECT_EQ(m->file_kib, *c.file);
    EXPECT_EQ(m->shared_kib, *c.shared);
  }
}

TEST(ProcessMemory, ThisProcessHasResidentMemory) {
  auto m = platform::resident_memory();
  ASSERT_TRUE(m);
  EXPECT_GT(m->total_kib, 0);
  EXPECT_LE(m->anonymous_kib + m->file_kib + m->shared_kib, m->total_kib + 1);
}

}  // namespace
