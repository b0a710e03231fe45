/*
 * Checks the conversions between byte offsets, UTF-16 columns and scalars, and the JSON form of
 * positions and ranges. Each case feeds a short string or JSON literal in and compares the result,
 * with no server and no state shared between tests. A malformed byte counts as one character of
 * one unit in both the column conversion and the scalar decoding, so the two agree on where
 * characters start.
 */
#include "lsp/position.h"

#include <gtest/gtest.h>

#include "lsp/text.h"
#include "text/unicode.h"

namespace {

using lsp::Json;
using lsp::Utf16Column;

TEST(LspPosition, ByteAndUtf16ColumnsConvertBothWays) {
  // "aé😀b": a (1 byte, 1 unit), é (2, 1), 😀 (4, 2), b (1, 1).
  const std::string line =
      "a\xC3\xA9\xF0\x9F\x98\x80"
      "b";
  struct Case {
    size_t byte;
    uint32_t utf16;
  };
  // These are all the character boundaries: after é byte 1+2=3 and unit 1+1=2, after the emoji
  // byte 3+4=7 and unit 2+2=4.
  const Case exact[] = {{0, 0}, {1, 1}, {3, 2}, {7, 4}, {8, 5}};
  for (const Case& c : exact) {
    EXPECT_EQ(lsp::utf16_column(line, c.byte), Utf16Column{c.utf16}) << c.byte;
    EXPECT_EQ(lsp::byte_column(line, Utf16Column{c.utf16}), c.byte) << c.utf16;
  }
  // Inside the surrogate pair: the start of the emoji. Past the end: the line's end.
  EXPECT_EQ(lsp::byte_column(line, Utf16Column{3}), 3u);
  EXPECT_EQ(lsp::byte_column(line, Utf16Column{99}), line.size());
  EXPECT_EQ(lsp::utf16_column(line, 99), Utf16Column{5});
  // An invalid byte counts as one unit, like its replacement character.
  EXPECT_EQ(lsp::utf16_column("\xFFx", 2), Utf16Column{2});
  EXPECT_EQ(lsp::byte_column("\xFFx", Utf16Column{1}), 1u);
}

TEST(LspPosition, RangesNeedFourNonNegativeIntegers) {
  auto range = [](const char* text) { return lsp::read_range(Json::parse(text)); };
  auto r = range(R"({"start":{"line":1,"character":2},"end":{"line":3,"character":4}})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->start, (lsp::Position{1, Utf16Column{2}}));
  EXPECT_EQ(r->end, (lsp::Position{3, Utf16Column{4}}));
  // 4294967297 is 2^32 + 1: the line wraps to 1 in 32 bits instead of making the range unreadable.
  auto big = range(R"({"start":{"line":4294967297,"character":0},"end":{"line":0,"character":0}})");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->start.line, 1u);
  for (const char* bad : {
           R"({"start":{"line":-1,"character":0},"end":{"line":0,"character":0}})",
           R"({"start":{"line":0,"character":0}})",
           R"({"start":{"line":0,"character":1.5},"end":{"line":0,"character":0}})",
           R"({"start":{"line":"0","character":0},"end":{"line":0,"character":0}})",
           R"(null)",
       })
    EXPECT_FALSE(range(bad)) << bad;
  EXPECT_EQ(lsp::position_json(3, Utf16Column{7}).dump(), R"({"line":3,"character":7})");
}

TEST(LspText, ReadsScalars) {
  EXPECT_EQ(lsp::first_char("::"), U':');
  EXPECT_EQ(lsp::first_char("\xC3\xA9t\xC3\xA9"), U'\u00E9');
  EXPECT_FALSE(lsp::first_char(""));
  // One scalar for each UTF-8 length, from one byte to four, encoded and read back.
  for (char32_t c : {U'a', U'\u00E9', U'\u20AC', U'\U0001F600'}) {
    std::string text;
    text::append_utf8(text, c);
    EXPECT_EQ(lsp::first_char(text), c);
  }
  // Each byte of a malformed sequence reads as one U+FFFD; a real U+FFFD is one scalar.
  EXPECT_EQ(lsp::decode_at("\xE2\x82x", 0), (std::pair<char32_t, size_t>{U'\uFFFD', 1}));
  EXPECT_EQ(lsp::decode_at("\xEF\xBF\xBD", 0), (std::pair<char32_t, size_t>{U'\uFFFD', 3}));
  // The two bytes of the broken sequence count one unit each and `x` one more, which makes three.
  EXPECT_EQ(lsp::utf16_column("\xE2\x82x", 3), Utf16Column{3});
}

}  // namespace
