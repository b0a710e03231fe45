/*
 * Checks UTF-8 validation, lossy repair, and the helpers that find character boundaries or cut by
 * character count. The inputs are written as raw bytes, so malformed sequences can be spelled out
 * exactly. Positions are byte offsets, whereas counts passed to the cutting helpers are
 * characters.
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

namespace {
const std::string kReplacement = "\xEF\xBF\xBD";
}

TEST(Utf8, ValidityFollowsTheStandard) {
  // In the 15-letter cases é fills bytes 15 and 16 and so straddles an eight-byte edge. The last
  // case passes its length, because a string built from a plain literal would end at the NUL.
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"plain ascii", true},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"\xC0\x80", false},          // overlong NUL
      {"\xE0\x80\xAF", false},      // overlong "/"
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\xF0\x9F\x98", false},      // cut short
      {"\x80", false},              // a lone continuation byte
      {"\xFF", false},
      {"plain \u00e9\u2192\U0001F600", true},
      {"bad \xff", false},
      {"cut \xe2\x86", false},
      {"overlong \xc0\xaf", false},
      // Long ASCII runs are checked a word at a time: a fault on either side of a word edge.
      {"12345678\xff", false},
      {"1234567\xff", false},
      {"123456789abcdef\xC3\xA9\xE2\x82", false},
      {"123456789abcdef\xC3\xA9 and more plain text", true},
      {std::string("1234567\0", 8) + "ok", true},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(text::is_valid_utf8(text), valid) << text;
}

TEST(Utf8, LossyConversionReplacesEachMaximalInvalidSequence) {
  // A sequence cut short counts once: F0 9F 98 gives one replacement. Bytes that could not begin
  // or continue a valid character count singly, so ED A0 80 gives three, as A0 may not follow ED.
  const std::pair<std::string, std::string> cases[] = {
      {"ok \xC3\xA9", "ok \xC3\xA9"},
      {"a\xF0\x9F\x98z", "a" + kReplacement + "z"},
      {"\xC0\x80", kReplacement + kReplacement},
      {"\xED\xA0\x80", kReplacement + kReplacement + kReplacement},
      {"\xE2\x82", kReplacement},
      {"\xFF\xFE", kReplacement + kReplacement},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(text::to_utf8_lossy(in), out) << in;
}

TEST(Utf8, CharacterBoundaries) {
  const std::string text =
      "a\xE2\x82\xAC"
      "b";  // a, €, b
  // The euro sign fills bytes 1 to 3, so offset 2 rounds down to 1 and up to 4.
  EXPECT_EQ(text::floor_char_boundary(text, 2), 1u);
  EXPECT_EQ(text::ceil_char_boundary(text, 2), 4u);
  EXPECT_EQ(text::floor_char_boundary("a\u2192b", 3), 1u);
  EXPECT_EQ(text::floor_char_boundary("a\u2192b", 4), 4u);
  // An offset past the end is brought back to the length.
  EXPECT_EQ(text::floor_char_boundary("ab", 9), 2u);
  EXPECT_TRUE(text::is_char_boundary(text, text.size()));
  EXPECT_FALSE(text::is_char_boundary(text, text.size() + 1));
  EXPECT_FALSE(text::is_char_boundary(text, 3));
}

TEST(Utf8, CharactersAreCountedAndCutWhole) {
  const std::string text =
      "a\xE2\x82\xAC"
      "b";  // a, €, b
  // The result is a byte length: 1 for a plus 3 for the euro sign. Asking for more characters than
  // there are gives the whole text.
  EXPECT_EQ(text::prefix_of_chars(text, 2), 4u);
  EXPECT_EQ(text::prefix_of_chars(text, 9), text.size());
  std::string s = "a\xC3\xA9\xF0\x9F\x98\x80z";
  EXPECT_EQ(text::char_count(s), 4u);
  EXPECT_EQ(text::take_chars(s, 2), "a\xC3\xA9");
  EXPECT_EQ(text::take_chars(s, 9), s);
}
