/*
 * Checks the Unicode helpers: decoding and encoding, grapheme boundaries, white space, case
 * mapping and the display of invisible characters. Most tests run small tables of input and
 * expected output, and print the input on failure. Offsets and lengths are in bytes of UTF-8, so
 * the expected numbers follow from the encoded size of each character. Bytes that are not valid
 * UTF-8 appear among the inputs as well.
 */
#include "text/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

TEST(UnicodeTest, DecodesCharactersAndStepsOverMalformedBytes) {
  struct Case {
    std::string text;
    std::size_t offset;
    char32_t code_point;
    std::size_t length;
  };
  // Malformed input gives U+FFFD together with the number of bytes to step over. The cut-off pair
  // E2 86 is consumed as one unit of length 2, while FF or a lone 80 takes a single byte, so the z
  // after 80 is still read as itself.
  for (const Case& c :
       {Case{"a", 0, U'a', 1}, Case{"\u00e9", 0, U'\u00e9', 2}, Case{"x\u2192", 1, U'\u2192', 3},
        Case{"\U0001F600", 0, U'\U0001F600', 4}, Case{"\xff", 0, U'\uFFFD', 1},
        Case{"\xe2\x86", 0, U'\uFFFD', 2}, Case{"\x80z", 0, U'\uFFFD', 1}}) {
    text::Decoded d = text::decode_at(c.text, c.offset);
    EXPECT_EQ(d.code_point, c.code_point) << c.text;
    EXPECT_EQ(d.length, c.length) << c.text;
  }
  // The offset is where the character ends: é fills bytes 1 and 2, so decoding before 3 returns it
  // with length 2.
  EXPECT_EQ(text::decode_before("a\u00e9", 3).code_point, U'\u00e9');
  EXPECT_EQ(text::decode_before("a\u00e9", 3).length, 2u);
}

TEST(UnicodeTest, EncodesWhatItDecodes) {
  // One character for each encoded length, from one byte to four.
  for (char32_t c : {U'a', U'\u00E9', U'\u20AC', U'\U0001F600'}) {
    std::string text;
    text::append_utf8(text, c);
    EXPECT_EQ(text::decode_at(text, 0).code_point, c);
    EXPECT_EQ(text::decode_at(text, 0).length, text.size());
  }
}

TEST(UnicodeTest, FindsGraphemeBoundaries) {
  // A combining mark reached by itself is a cluster of its own.
  EXPECT_EQ(text::next_grapheme_boundary("e\u0301!", 1), 3u);
  // Going back from 3 passes the two-byte mark at 1 and its base letter together, so the result is
  // 0 and not 1.
  EXPECT_EQ(text::prev_grapheme_boundary("e\u0301!", 3), 0u);
  EXPECT_EQ(text::next_grapheme_boundary("a\r", 1), 2u);
}

TEST(UnicodeTest, TrimmingUsesUnicodeWhiteSpace) {
  struct Case {
    std::string text;
    std::string trimmed;
  };
  // Both ends lose their white space, but the space inside "a b" stays.
  for (const Case& c : {
           Case{"\xE3\x80\x80 \t a b\xC2\x85\n", "a b"},  // U+3000 and U+0085 count
           Case{"\u3000\u00A0 x y\u2003\n", "x y"}, Case{"\u00a0\t x \u3000\u2029", "x"},
           Case{"\xC2\xA0 \t word \xE3\x80\x80\n", "word"}, Case{" \xE2\x80\x83 ", ""},
           Case{"\u200b", "\u200b"},  // zero width is not white space
           Case{" \xFF ", "\xFF"},    // a stray byte is text, not space
       }) {
    EXPECT_EQ(text::trim(c.text), c.trimmed) << c.text;
  }
  EXPECT_EQ(text::trim_end("x\xC2\xA0"), "x");
  EXPECT_EQ(text::trim_end(" x\u0085"), " x");
  EXPECT_EQ(text::trim_start("\xE2\x80\x8B"
                             "x"),
            "\xE2\x80\x8B"
            "x");  // U+200B does not
  // Only the start is cut, so the trailing space survives.
  EXPECT_EQ(text::trim_start("\t\u2028x "), "x ");
  EXPECT_TRUE(text::is_blank(" \u200A\r\n"));
  EXPECT_FALSE(text::is_blank("\u200B"));  // zero-width space is not White_Space
  // Runs of white space and those at the ends yield no empty pieces, and the no-break space
  // separates like any other.
  EXPECT_EQ(text::split_whitespace(" a\u00A0b  c "),
            (std::vector<std::string_view>{"a", "b", "c"}));
}

TEST(UnicodeTest, LowerCasingIsFullAndLocaleIndependent) {
  // The literals are split because a hex escape swallows every hex digit after it, and B and E are
  // hex digits. The sharp s is already lower case and stays.
  EXPECT_EQ(text::to_lower("\xC3\x9C"
                           "BER Stra\xC3\x9F"
                           "E"),
            "\xC3\xBC"
            "ber stra\xC3\x9F"
            "e");
  EXPECT_EQ(text::to_lower("\xC4\xB0"), "i\xCC\x87");  // full lower-casing of U+0130
  // The last sigma of the word becomes ς while the first becomes σ, so the mapping depends on the
  // position in the word.
  EXPECT_EQ(text::to_lower("ÉCOLE Straße ΣΑΣ"), "école straße σας");
}

TEST(UnicodeTest, WhiteSpaceIsExactlyTheTwentyFiveCharacters) {
  std::vector<char32_t> expected = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                                    0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                                    0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028,
                                    0x2029, 0x202F, 0x205F, 0x3000};
  std::vector<char32_t> found;
  // Walks every code point up to 10FFFF, surrogates included. The hits arrive in ascending order,
  // so the expected list must be sorted too.
  for (char32_t c = 0; c < 0x110000; ++c)
    if (text::is_white_space(c)) found.push_back(c);
  EXPECT_EQ(found, expected);
}

TEST(UnicodeTest, UpperCasingIsFullWhetherOrNotTheTextIsPlainAscii) {
  // The punctuation case holds neighbours of the ASCII letter ranges, such as { after z and @
  // before A, which would change if a range were one too wide. Results may be longer than the
  // input: ß turns into SS.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"abc-xyz_09 Q", "ABC-XYZ_09 Q"},
      {"istanbul", "ISTANBUL"},  // no dotted capital I: the root locale
      {"{|}~`@[", "{|}~`@["},
      {"stra\xC3\x9F"
       "e",
       "STRASSE"},
      {"école σας", "ÉCOLE ΣΑΣ"},
      {"x\xEF\xAC\x81", "XFI"},  // a ligature expands
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(text::to_upper(in), out) << in;
}

TEST(UnicodeTest, LowerCasingIsFullWhetherOrNotTheTextIsPlainAscii) {
  // Here @ and [ border the range A to Z, and they must not become ` and {, which differ from them
  // by the same bit as the two cases of a letter.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"ABC-XYZ_09 q", "abc-xyz_09 q"},
      {"@[`{AZ", "@[`{az"},
      {"ÉCOLE ΣΑΣ", "école σας"},  // a closing sigma takes its final form
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(text::to_lower(in), out) << in;
}

TEST(UnicodeTest, RevealsWhatDrawsNothingAsEscapesWhereItStands) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"true #\u202E;touch x", "true #<U+202E>;touch x"},  // right-to-left override
      {"a\u2066b\u2069c\u200Fd", "a<U+2066>b<U+2069>c<U+200F>d"},
      {"\uFEFFrm\u200B -rf", "<U+FEFF>rm<U+200B> -rf"},
      {"x\u00ADy\u2060z\u2028w", "x<U+00AD>y<U+2060>z<U+2028>w"},
      {"e\uFE0F\U000E0041", "e<U+FE0F><U+E0041>"},  // a variation selector, a tag letter
      {"bell\a cr\r del\x7F nel\u0085", "bell<U+0007> cr<U+000D> del<U+007F> nel<U+0085>"},
      // What draws stays: line feeds, tabs, letters of any script, malformed bytes as U+FFFD.
      {"ls\n\tשלום é", "ls\n\tשלום é"},
      {"a\xFF"
       "b",
       "a\uFFFDb"},
  };
  for (const Case& c : cases) {
    text::RevealedText shown = text::reveal_invisible(c.in);
    EXPECT_EQ(shown.text, c.out) << c.in;
    std::string escapes;
    // Each pair is a start and an end offset into the shown text, not the input. In the second
    // case the first escape covers [1, 9), the eight characters of <U+2066>.
    for (auto [start, end] : shown.escapes) escapes += shown.text.substr(start, end - start);
    std::string expected;
    // Collects the escapes from the expected text by searching for "<U+" up to the next ">",
    // resuming at that ">" each time. This works because no input contains a literal "<U+".
    for (size_t at = 0; (at = c.out.find("<U+", at)) != std::string::npos; at = c.out.find('>', at))
      expected += c.out.substr(at, c.out.find('>', at) + 1 - at);
    EXPECT_EQ(escapes, expected) << c.in;
  }
}
