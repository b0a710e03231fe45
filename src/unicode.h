// Unicode services of the text machinery, backed by ICU: decoding one UTF-8 character,
// the character properties the editor classifies by (White_Space, Alphabetic, Numeric,
// Uppercase, Lowercase) and extended grapheme cluster boundaries in UTF-8 text.
#pragma once

#include <cstddef>
#include <string_view>

namespace unicode {

// One decoded character: its code point (U+FFFD for a malformed sequence) and the
// number of bytes it takes (1 for a malformed byte, so scanning always advances).
struct Decoded {
  char32_t code_point;
  std::size_t length;
};

// Decodes the character starting at byte `offset`, which must be below the text's size.
Decoded decode_at(std::string_view text, std::size_t offset);

// Decodes the character that ends just before byte `offset` (above 0).
Decoded decode_before(std::string_view text, std::size_t offset);

bool is_white_space(char32_t c);
bool is_alphabetic(char32_t c);
// General categories Nd, Nl and No: decimal digits, letter numbers, other numbers.
bool is_numeric(char32_t c);
bool is_uppercase(char32_t c);
bool is_lowercase(char32_t c);

bool is_valid_utf8(std::string_view text);

// True when byte `offset` starts a character (or is the end of the text).
inline bool is_char_boundary(std::string_view text, std::size_t offset) {
  return offset >= text.size() || (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

// The nearest character boundary at or below `offset` (clamped to the text's size).
std::size_t floor_char_boundary(std::string_view text, std::size_t offset);

// The end of the extended grapheme cluster that starts at `offset` (below the size),
// the text being segmented from `offset` on.
std::size_t next_grapheme_boundary(std::string_view text, std::size_t offset);

// The start of the extended grapheme cluster that ends at `offset` (above 0), the text
// being segmented from its start up to `offset`.
std::size_t prev_grapheme_boundary(std::string_view text, std::size_t offset);

}  // namespace unicode
