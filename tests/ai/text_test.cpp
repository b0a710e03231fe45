/*
 * Checks that trimming, splitting, counting and lowercasing work on whole UTF-8 characters rather
 * than bytes.
 */
#include "ai/text.h"

#include <gtest/gtest.h>

using namespace ai::text;

TEST(AiText, TrimmingUsesUnicodeWhiteSpace) {
  EXPECT_EQ(trim("\u3000\u00A0 x y\u2003\n"), "x y");
  EXPECT_EQ(trim_start("\t\u2028x "), "x ");
  EXPECT_EQ(trim_end(" x\u0085"), " x");
  EXPECT_TRUE(is_blank(" \u200A\r\n"));
  EXPECT_FALSE(is_blank("\u200B"));   // zero-width space is not White_Space
  EXPECT_EQ(trim(" \xFF "), "\xFF");  // a stray byte is text, not space
  EXPECT_EQ(split_whitespace(" a\u00A0b  c "), (std::vector<std::string_view>{"a", "b", "c"}));
}

TEST(AiText, CharactersAreCountedAndCutWhole) {
  // Four characters of 1, 2, 4 and 1 bytes; counting bytes would give 8.
  std::string s = "a\xC3\xA9\xF0\x9F\x98\x80z";
  EXPECT_EQ(char_count(s), 4u);
  EXPECT_EQ(take_chars(s, 2), "a\xC3\xA9");
  EXPECT_EQ(take_chars(s, 9), s);
  // A sigma that ends a word lowers to ς, elsewhere to σ.
  EXPECT_EQ(to_lower("ÉCOLE Straße ΣΑΣ"), "école straße σας");
}
