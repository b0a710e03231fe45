#include "editor/columns.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "escaped_text.h"

using editor::byte_column;
using editor::column_at_display;
using editor::display_column;
using editor::DisplayColumn;
using editor::utf16_offset;
using editor::Utf16Offset;

namespace {

// "a", U+1F600 (four bytes, two UTF-16 units), "b".
const std::string kEmojiLine =
    "a\xF0\x9F\x98\x80"
    "b";

struct Utf16Case {
  std::string line;
  std::size_t offset;
  std::size_t byte;
};

// The line escaped, so the test list and failures stay readable ASCII.
void PrintTo(const Utf16Case& c, std::ostream* os) {
  *os << escaped(c.line) << " unit " << c.offset << " -> byte " << c.byte;
}

class Utf16ToByte : public testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16ToByte, WalksCodeUnits) {
  EXPECT_EQ(byte_column(GetParam().line, Utf16Offset{GetParam().offset}), GetParam().byte);
}

INSTANTIATE_TEST_SUITE_P(Lines, Utf16ToByte,
                         testing::Values(Utf16Case{kEmojiLine, 0, 0}, Utf16Case{kEmojiLine, 1, 1},
                                         // Inside the surrogate pair: after the whole character.
                                         Utf16Case{kEmojiLine, 2, 5}, Utf16Case{kEmojiLine, 3, 5},
                                         Utf16Case{kEmojiLine, 4, 6}, Utf16Case{kEmojiLine, 99, 6},
                                         // "a", U+00E9 (two bytes, one unit), U+1F600.
                                         Utf16Case{"a\xC3\xA9\xF0\x9F\x98\x80", 2, 3},
                                         Utf16Case{"", 5, 0}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Utf16Offsets, ByteColumnsRoundTrip) {
  EXPECT_EQ(utf16_offset(kEmojiLine, 1).units, 1u);
  EXPECT_EQ(utf16_offset(kEmojiLine, 5).units, 3u);
  EXPECT_EQ(utf16_offset(kEmojiLine, 6).units, 4u);
  EXPECT_EQ(utf16_offset(kEmojiLine, 60).units, 4u);
}

TEST(DisplayColumns, TabCountsFourAndCharactersOne) {
  EXPECT_EQ(display_column("\tab", 1).value, 4u);
  EXPECT_EQ(display_column("\tab", 3).value, 6u);
  EXPECT_EQ(display_column("\xC3\xA9x", 3).value, 2u);
  // Tabs beside non-ASCII text, and a column past the end, on both the ASCII and the
  // decoding path.
  EXPECT_EQ(display_column("\t\xC3\xA9\t", 4).value, 9u);
  EXPECT_EQ(display_column("a\tb", 99).value, 6u);
  EXPECT_EQ(display_column("\xC3\xA9\tb", 99).value, 6u);
}

struct GoalCase {
  std::string line;
  std::size_t goal;
  std::size_t column;
};

void PrintTo(const GoalCase& c, std::ostream* os) {
  *os << escaped(c.line) << " goal " << c.goal << " -> column " << c.column;
}

class VerticalGoal : public testing::TestWithParam<GoalCase> {};

TEST_P(VerticalGoal, LandsWhereWidthsReachTheGoal) {
  EXPECT_EQ(column_at_display(GetParam().line, DisplayColumn{GetParam().goal}), GetParam().column)
      << escaped(GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, VerticalGoal,
    testing::Values(GoalCase{"\tx", 2, 1},  // a tab straddling the goal is stepped over
                    GoalCase{"\tx", 4, 1}, GoalCase{"\tx", 5, 2},
                    GoalCase{"abc", 10, 3},  // a short line: its end
                    GoalCase{"abcdefghijkl", 10, 10}, GoalCase{"\xC3\xA9\xC3\xA9", 1, 2}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
