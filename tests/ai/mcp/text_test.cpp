/*
 * Pins how long text loses its middle to fit a byte budget, and how a path becomes a
 * percent-encoded file URI.
 */
#include "ai/mcp/text.h"
#include "ai/tools/output.h"

#include <gtest/gtest.h>

namespace mcp = ai::mcp;

TEST(McpText, ElideMiddle) {
  struct Case {
    std::string text;
    size_t budget;
    std::string expected;
  };
  // The head gets two thirds of the budget and the tail the rest: 9 splits into 6 and 3. The last
  // case cuts 32 bytes, leaving "l \n" as the tail, whose end is then trimmed to "l".
  const std::vector<Case> cases = {
      {"abc  \n", 6, "abc"},
      {"abcdefghij", 10, "abcdefghij"},
      {"abcdefghij", 9, "abcdef\n… 1 bytes omitted …\nhij"},
      {"abc", 0, "\n… 3 bytes omitted …\n"},
      {"abc", 1, "\n… 2 bytes omitted …\nc"},
      {"ab\u00e9", 1, "\n… 4 bytes omitted …\n"},
      // "é" straddles the head's cut (byte 2) and "ü" the tail's: both are dropped.
      {"a\u00e9bcd\u00fcz", 4, "a\n… 7 bytes omitted …\nz"},
      {"head  " + std::string(20, 'x') + "tail \n", 9, "head  \n… 23 bytes omitted …\nl"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ai::tools::elide_middle(c.text, c.budget), c.expected) << c.text << " / " << c.budget;
}

TEST(McpText, FileUris) {
  EXPECT_EQ(mcp::file_uri("/home/me/my project"), "file:///home/me/my%20project");
  EXPECT_EQ(mcp::file_uri("/srv/caf\u00e9/a_b-c.~d:e"), "file:///srv/caf%C3%A9/a_b-c.~d:e");
  EXPECT_EQ(mcp::file_uri(""), "file:///");
}
