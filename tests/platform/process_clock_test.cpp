#include "platform/process_clock.h"

#include <gtest/gtest.h>

namespace {

using platform::start_ticks_from_stat;

TEST(ProcessClock, StartTicksFromTheStatLine) {
  // Fields 3 to 21 stand between the name and the start time (field 22).
  const std::string middle = " S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 ";
  struct Case {
    std::string line;
    std::optional<unsigned long long> ticks;
  };
  const Case cases[] = {
      {"4242 (orvane)" + middle + "123456 9 10\n", 123456},
      // A name may hold spaces and parentheses of its own.
      {"4242 (a) b (c))" + middle + "77 9", 77},
      {"4242 (orvane)" + middle + "88", 88},
      {"4242 (orvane)" + middle, std::nullopt},
      {"4242 (orvane)" + middle + "12x 9", std::nullopt},
      {"4242 (orvane) S 1 2", std::nullopt},
      {"no name at all", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(start_ticks_from_stat(c.line), c.ticks);
  }
}

TEST(ProcessClock, TimeSinceStartIsKnownAndGrows) {
  auto first = platform::time_since_process_start();
  ASSERT_TRUE(first);
  EXPECT_GE(first->count(), 0);
  auto second = platform::time_since_process_start();
  ASSERT_TRUE(second);
  EXPECT_GE(*second, *first);
}

}  // namespace
