/*
 * Checks two ways of cutting text into views: by lines, where a final line feed opens no further
 * line, and by a separator, where it does open one more piece.
 */
#include "core/split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Split, LinesEndAtLineFeedsDroppingOneCarriageReturnBeforeEach) {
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

// A text with n separators gives n + 1 pieces: "1;;2;" holds three and gives four. The empty text
// therefore gives one empty piece, where split_lines gives none.
TEST(Split, EverySeparatorEndsAPieceEmptyOnesKept) {
  struct Case {
    std::string text;
    std::string separator;
    std::vector<std::string_view> pieces;
  };
  const Case cases[] = {
      {"", ";", {""}},
      {"a", ";", {"a"}},
      {";", ";", {"", ""}},
      {"1;;2;", ";", {"1", "", "2", ""}},
      {"a, b,c", ", ", {"a", "b,c"}},
      {std::string("x\0y", 3), std::string(1, '\0'), {"x", "y"}},
  };
  for (const Case& c : cases) EXPECT_EQ(core::split(c.text, c.separator), c.pieces) << c.text;
}
