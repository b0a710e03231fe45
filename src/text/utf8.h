// UTF-8 byte strings: whether one is well-formed, a lossy conversion that puts U+FFFD in
// place of each invalid sequence, character boundaries, and counting and cutting by
// characters (Unicode scalar values). Lengths and offsets are in bytes. Decoding single
// characters and their properties live in unicode.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool is_valid_utf8(std::string_view text);

// `text` with every maximal invalid subsequence replaced by U+FFFD.
std::string to_utf8_lossy(std::string_view text);

// True when `offset` starts a character or is the end of the text (false past the end).
bool is_char_boundary(std::string_view text, size_t offset);

// The nearest character boundary at or below `offset`; the text's size when `offset`
// lies past it.
size_t floor_char_boundary(std::string_view text, size_t offset);

// The nearest character boundary at or above `offset`, at most the text's size.
size_t ceil_char_boundary(std::string_view text, size_t offset);

// The number of characters: every byte but the continuation bytes starts one.
size_t char_count(std::string_view text);

// The byte offset just after the first `count` characters (the size when there are
// fewer).
size_t prefix_of_chars(std::string_view text, size_t count);

// The first `count` characters.
std::string_view take_chars(std::string_view text, size_t count);

}  // namespace text
