#include "unicode.h"

#include <gtest/gtest.h>

#include <string>

TEST(UnicodeTest, DecodesCharactersAndStepsOverMalformedBytes) {
  struct Case {
    std::string text;
    std::size_t offset;
    char32_t code_point;
    std::size_t length;
  };
  for (const Case& c :
       {Case{"a", 0, U'a', 1}, Case{"\u00e9", 0, U'\u00e9', 2}, Case{"x\u2192", 1, U'\u2192', 3},
        Case{"\U0001F600", 0, U'\U0001F600', 4}, Case{"\xff", 0, U'\uFFFD', 1},
        Case{"\xe2\x86", 0, U'\uFFFD', 2}, Case{"\x80z", 0, U'\uFFFD', 1}}) {
    unicode::Decoded d = unicode::decode_at(c.text, c.offset);
    EXPECT_EQ(d.code_point, c.code_point) << c.text;
    EXPECT_EQ(d.length, c.length) << c.text;
  }
  EXPECT_EQ(unicode::decode_before("a\u00e9", 3).code_point, U'\u00e9');
  EXPECT_EQ(unicode::decode_before("a\u00e9", 3).length, 2u);
}

TEST(UnicodeTest, ValidatesAndFindsBoundaries) {
  EXPECT_TRUE(unicode::is_valid_utf8("plain \u00e9\u2192\U0001F600"));
  EXPECT_FALSE(unicode::is_valid_utf8("bad \xff"));
  EXPECT_FALSE(unicode::is_valid_utf8("cut \xe2\x86"));
  EXPECT_FALSE(unicode::is_valid_utf8("overlong \xc0\xaf"));
  EXPECT_EQ(unicode::floor_char_boundary("a\u2192b", 3), 1u);
  EXPECT_EQ(unicode::floor_char_boundary("a\u2192b", 4), 4u);
  EXPECT_EQ(unicode::floor_char_boundary("ab", 9), 2u);
  // A combining mark reached by itself is a cluster of its own.
  EXPECT_EQ(unicode::next_grapheme_boundary("e\u0301!", 1), 3u);
  EXPECT_EQ(unicode::prev_grapheme_boundary("e\u0301!", 3), 0u);
  EXPECT_EQ(unicode::next_grapheme_boundary("a\r", 1), 2u);
}
