#include "core/lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Lines, SplitAtLineFeedsDroppingOneCarriageReturnBeforeEach) {
  struct Case {
    std::string text;
    std::vector<std::string_view> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\r\r\n", {"a\r"}},  // only the one right before the line feed
      {"a\rb", {"a\rb"}},
      {"a\r", {"a\r"}},  // without a line feed the last line keeps it
  };
  for (const Case& c : cases) EXPECT_EQ(core::split_lines(c.text), c.lines) << c.text;
}
