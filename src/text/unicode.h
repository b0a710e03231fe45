// Unicode characters in UTF-8 text, backed by ICU: decoding and encoding one character,
// the character properties the text machinery classifies by (White_Space, Alphabetic,
// Numeric, Uppercase, Lowercase), extended grapheme cluster boundaries and emoji
// clusters, and the text operations built on them: trimming and splitting at white
// space, and lower-casing.
// Byte-level validity, boundaries and character counts are text/utf8.h. And the
// revealing of characters that draw nothing, for texts the user is asked to approve.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace text {

// One decoded character: its code point (U+FFFD for a malformed sequence) and the
// number of bytes it takes (the maximal invalid subsequence for a malformed one, so
// scanning always advances).
struct Decoded {
  char32_t code_point;
  std::size_t length;
};

// Decodes the character starting at byte `offset`, which must be below the text's size.
Decoded decode_at(std::string_view text, std::size_t offset);

// Decodes the character that ends just before byte `offset` (above 0).
Decoded decode_before(std::string_view text, std::size_t offset);

// Appends the UTF-8 form of `c`.
void append_utf8(std::string& out, char32_t c);

bool is_white_space(char32_t c);
bool is_alphabetic(char32_t c);
// General categories Nd, Nl and No: decimal digits, letter numbers, other numbers.
bool is_numeric(char32_t c);
bool is_uppercase(char32_t c);
bool is_lowercase(char32_t c);

// Whether a grapheme cluster shows as an emoji picture: it starts with a character
// whose default look is one (a face, a flag's letters), or asks for one with VARIATION
// SELECTOR-16 (a red heart, a keycap).
bool is_emoji_cluster(std::string_view cluster);

// The end of the extended grapheme cluster that starts at `offset` (below the size),
// the text being segmented from `offset` on.
std::size_t next_grapheme_boundary(std::string_view text, std::size_t offset);

// Hands `each` the start and end of every extended grapheme cluster of `text` from `from`
// (a cluster start) on, in order, until it answers false. The text is segmented once for
// the whole walk, so a long text costs one pass rather than a setup per cluster. A step
// may segment other text, but not start another walk.
void each_grapheme(std::string_view text, std::size_t from,
                   const std::function<bool(std::size_t start, std::size_t end)>& each);

// The start of the extended grapheme cluster that ends at `offset` (above 0), the text
// being segmented from its start up to `offset`.
std::size_t prev_grapheme_boundary(std::string_view text, std::size_t offset);

// `text` without White_Space characters at its ends. A malformed sequence is not white
// space, so trimming stops at it.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

// True when `text` holds nothing but white space.
bool is_blank(std::string_view text);

// The pieces between runs of white space, none empty.
std::vector<std::string_view> split_whitespace(std::string_view text);

// Full Unicode lower-casing, independent of the user's locale ("ΣΑΣ" gives "σας").
std::string to_lower(std::string_view text);

// Full Unicode upper-casing, independent of the user's locale ("ß" gives "SS").
std::string to_upper(std::string_view text);

// True for a character that draws nothing or changes how its neighbours are drawn:
// controls other than line feed and tab, format characters (bidirectional embeddings,
// overrides and isolates, zero-width spaces and joiners, the byte-order mark, tags), line
// and paragraph separators, and the other default-ignorable characters (variation
// selectors, fillers).
bool is_invisible(char32_t c);

// A text as the user approves it: each invisible character written as a visible escape
// ("<U+202E>") where it stands, so the text reads in the order it runs.
struct RevealedText {
  std::string text;
  std::vector<std::pair<std::size_t, std::size_t>> escapes;  // byte ranges in `text`
};
RevealedText reveal_invisible(std::string_view text);

}  // namespace text
