/*
 * Pins the UTF-8 helpers on byte strings spelled in hex: validation, lossy repair, trimming,
 * lower-casing and moves to character boundaries. Offsets and lengths are in bytes, even where a
 * count of characters is passed in.
 */
#include "core/utf8.h"

#include <gtest/gtest.h>

namespace {
const std::string kReplacement = "\xEF\xBF\xBD";
}

TEST(Utf8, ValidityFollowsTheStandard) {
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
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(core::is_valid_utf8(text), valid) << text;
}

// A cut-off but well-begun sequence counts once: F0 9F 98 before "z" gives one replacement. ED
// cannot be followed by A0, so ED A0 80 gives three, one for each byte.
TEST(Utf8, LossyConversionReplacesEachMaximalInvalidSequence) {
  const std::pair<std::string, std::string> cases[] = {
      {"ok \xC3\xA9", "ok \xC3\xA9"},
      {"a\xF0\x9F\x98z", "a" + kReplacement + "z"},
      {"\xC0\x80", kReplacement + kReplacement},
      {"\xED\xA0\x80", kReplacement + kReplacement + kReplacement},
      {"\xE2\x82", kReplacement},
      {"\xFF\xFE", kReplacement + kReplacement},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(core::to_utf8_lossy(in), out) << in;
}

TEST(Utf8, UnicodeWhiteSpaceLowerCaseAndBoundaries) {
  EXPECT_EQ(core::trim("\xE3\x80\x80 \t a b\xC2\x85\n"), "a b");  // U+3000 and U+0085 count
  EXPECT_EQ(core::trim_end("x\xC2\xA0"), "x");
  EXPECT_EQ(core::trim_start("\xE2\x80\x8B" "x"), "\xE2\x80\x8B" "x");  // U+200B does not
  // The literals are split because a hex escape takes every hex digit after it, and "B" and "E"
  // are such digits.
  EXPECT_EQ(core::to_lower("\xC3\x9C" "BER Stra\xC3\x9F" "E"), "\xC3\xBC" "ber stra\xC3\x9F" "e");
  EXPECT_EQ(core::to_lower("\xC4\xB0"), "i\xCC\x87");  // full lower-casing of U+0130
  const std::string text = "a\xE2\x82\xAC" "b";      // a, €, b
  // The euro sign fills bytes 1 to 3, so offset 2 falls back to 1 or forward to 4.
  EXPECT_EQ(core::floor_boundary(text, 2), 1u);
  EXPECT_EQ(core::ceil_boundary(text, 2), 4u);
  EXPECT_EQ(core::prefix_of_chars(text, 2), 4u);
  EXPECT_EQ(core::prefix_of_chars(text, 9), text.size());
}
