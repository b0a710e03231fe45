// UTF-8 helpers shared by every reader of outside text: whether a byte string is valid
// UTF-8, a lossy conversion that puts U+FFFD in place of each invalid sequence, and for
// valid text Unicode white space, lower-casing and character boundaries. Lengths and
// offsets are in bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace core {

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool is_valid_utf8(std::string_view text);

// `text` with every maximal invalid subsequence replaced by U+FFFD.
std::string to_utf8_lossy(std::string_view text);

// True for the characters with the Unicode White_Space property.
bool is_white_space(char32_t c);

// Valid UTF-8 `text` without Unicode white space at its ends.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

// Full Unicode lower-casing, independent of the user's locale.
std::string to_lower(std::string_view text);

// True when `offset` starts a character (or is the end of the text).
bool is_char_boundary(std::string_view text, size_t offset);
// The nearest character boundary at or below / at or above `offset`.
size_t floor_boundary(std::string_view text, size_t offset);
size_t ceil_boundary(std::string_view text, size_t offset);

// The byte length of the first `count` characters of `text` (all of it when shorter).
size_t prefix_of_chars(std::string_view text, size_t count);

// Decodes the character at `offset` of valid UTF-8 and moves `offset` past it.
char32_t next_char(std::string_view text, size_t& offset);

}  // namespace core
