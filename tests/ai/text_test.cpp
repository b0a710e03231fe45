#include "ai/text.h"

#include <gtest/gtest.h>

using namespace ai::text;

TEST(AiText, LossyDecodingReplacesEachIllFormedPiece) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::string r = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"plain", "plain"},
      {"caf\xE9", "caf" + r},
      {"\xE2\x82", r},  // a truncated three-byte character: one replacement
      {"\xE2\x82x", r + "x"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xED\xA0\x80", r + r + r},  // an encoded surrogate is three bad bytes
      {"\xC0\xAF", r + r},          // overlong
      {"\x80\x80", r + r},
      {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
  };
  for (const Case& c : cases) {
    EXPECT_EQ(from_utf8_lossy(c.in), c.out);
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out);
  }
}

TEST(AiText, TrimmingUsesUnicodeWhiteSpace) {
  EXPECT_EQ(trim("\u3000\u00A0 x y\u2003\n"), "x y");
  EXPECT_EQ(trim_start("\t\u2028x "), "x ");
  EXPECT_EQ(trim_end(" x\u0085"), " x");
  EXPECT_TRUE(is_blank(" \u200A\r\n"));
  EXPECT_FALSE(is_blank("\u200B"));  // zero-width space is not White_Space
  EXPECT_EQ(split_whitespace(" a\u00A0b  c "), (std::vector<std::string_view>{"a", "b", "c"}));
}

TEST(AiText, CharactersAreCountedAndCutWhole) {
  std::string s = "a\xC3\xA9\xF0\x9F\x98\x80z";
  EXPECT_EQ(char_count(s), 4u);
  EXPECT_EQ(take_chars(s, 2), "a\xC3\xA9");
  EXPECT_EQ(take_chars(s, 9), s);
  EXPECT_FALSE(is_char_boundary(s, 2));
  EXPECT_TRUE(is_char_boundary(s, 3));
  EXPECT_EQ(to_lower("ÉCOLE Straße ΣΑΣ"), "école straße σας");
}
