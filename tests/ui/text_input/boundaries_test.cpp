#include "ui/text_input/boundaries.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ui::text_input;

namespace {

std::vector<std::size_t> steps_back(std::string_view text) {
  std::vector<std::size_t> steps;
  for (std::size_t at = text.size(); at > 0;) {
    const std::size_t prev = previous_boundary(text, at);
    steps.push_back(at - prev);
    at = prev;
  }
  return steps;
}

}  // namespace

TEST(TextInputBoundariesTest, GraphemeSteps) {
  EXPECT_EQ(steps_back("héllo"), (std::vector<std::size_t>{1, 1, 1, 2, 1}));
  // A letter with a combining accent is one step either way.
  const std::string_view accented = "e\u0301x";
  EXPECT_EQ(next_boundary(accented, 0), 3u);
  EXPECT_EQ(previous_boundary(accented, 3), 0u);
  // From inside a cluster the next step lands on the next real cluster start.
  EXPECT_EQ(next_boundary(accented, 1), 3u);
  EXPECT_EQ(next_boundary("ab", 2), 2u);
  EXPECT_EQ(next_boundary("", 0), 0u);
  EXPECT_EQ(previous_boundary("ab", 0), 0u);
  // An emoji with a skin tone modifier is one cluster.
  const std::string_view thumbs = "\U0001F44D\U0001F3FD!";
  EXPECT_EQ(next_boundary(thumbs, 0), 8u);
}

TEST(TextInputBoundariesTest, WordBoundaries) {
  struct Case {
    std::string_view text;
    std::size_t from;
    Direction direction;
    std::size_t expected;
  };
  const Case cases[] = {
      {"foo bar", 0, Direction::Forward, 3},
      {"foo bar", 3, Direction::Forward, 7},
      {"foo bar", 7, Direction::Backward, 4},
      {"foo bar", 4, Direction::Backward, 0},
      {"a.b", 0, Direction::Forward, 1},
      {"a.b", 1, Direction::Forward, 2},
      {"foo  ,bar", 3, Direction::Forward, 6},
      {"foo_bar9 x", 0, Direction::Forward, 8},
      {"   ", 0, Direction::Forward, 3},
      {"   ", 3, Direction::Backward, 0},
      {"", 0, Direction::Backward, 0},
      {"", 0, Direction::Forward, 0},
      {"über straße", 11, Direction::Backward, 6},
      {"x\u3000y", 1, Direction::Forward, 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(word_boundary(c.text, c.from, c.direction), c.expected)
        << c.text << " from " << c.from;
  }
}

TEST(TextInputBoundariesTest, Utf16Conversions) {
  // "a", "é" (2 bytes, 1 unit), "😀" (4 bytes, 2 units), "b".
  const std::string_view text = "a\u00e9\U0001F600b";
  EXPECT_EQ(utf16_from_byte(text, 0), 0u);
  EXPECT_EQ(utf16_from_byte(text, 3), 2u);
  EXPECT_EQ(utf16_from_byte(text, 7), 4u);
  EXPECT_EQ(utf16_from_byte(text, 8), 5u);
  EXPECT_EQ(byte_from_utf16(text, 2), 3u);
  EXPECT_EQ(byte_from_utf16(text, 4), 7u);
  // Inside a surrogate pair the whole character is stepped over.
  EXPECT_EQ(byte_from_utf16(text, 3), 7u);
  EXPECT_EQ(byte_from_utf16(text, 99), text.size());
  EXPECT_EQ(to_bytes(text, {4, 2}), (ByteRange{3, 7}));
}
