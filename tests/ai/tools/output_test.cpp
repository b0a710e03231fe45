#include "ai/tools/output.h"

#include <gtest/gtest.h>

using ai::tools::elide_middle;

TEST(ToolOutput, ElideMiddleCases) {
  struct Case {
    std::string text;
    size_t budget;
    std::string expected;
  };
  const std::string e = "\xC3\xA9";  // é, two bytes
  for (const Case& c : {
           Case{"abcdefghi  \n", 12, "abcdefghi"},  // fits: only the end is trimmed
           Case{"  lead", 6, "  lead"},
           Case{"abcdefghij", 9, "abcdef\n… 1 bytes omitted …\nhij"},
           Case{"abcdefghij", 0, "\n… 10 bytes omitted …\n"},
           Case{"abcdefghij", 1, "\n… 9 bytes omitted …\nj"},
           Case{"abcdefghi" + e, 1, "\n… 11 bytes omitted …\n"},
           // A two-byte character at either cut is left out of both parts and counted.
           Case{"abcde" + e + "xyz" + e + "mn", 9, "abcde\n… 7 bytes omitted …\nmn"},
           // The head keeps its trailing spaces; the tail loses its own.
           Case{"ab  " + std::string(20, 'x') + "yz \n", 6, "ab  \n… 22 bytes omitted …\n"},
       }) {
    EXPECT_EQ(elide_middle(c.text, c.budget), c.expected) << c.text << " / " << c.budget;
  }
}

TEST(ToolOutput, ElidedPartsStayWithinBudget) {
  std::string text;
  for (int i = 0; i < 500; ++i) text += "ab\xE2\x82\xAC";  // mixes one- and three-byte characters
  for (size_t budget : {1u, 7u, 100u, 1001u}) {
    std::string out = elide_middle(text, budget);
    size_t marker = out.find("\n… ");
    size_t after = out.find(" bytes omitted …\n");
    ASSERT_NE(marker, std::string::npos);
    size_t omitted = std::stoul(out.substr(marker + 5, after - marker - 5));
    size_t kept = marker + (out.size() - after - 19);
    EXPECT_LE(kept, budget);
    EXPECT_EQ(kept + omitted, text.size());
  }
}
