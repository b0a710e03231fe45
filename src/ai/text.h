// Text helpers of the AI client, on UTF-8 strings: validation and lossy decoding,
// trimming by Unicode White_Space, counting and cutting by characters (scalar values),
// and letter-case folding (ASCII only, or full Unicode lowering).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ai::text {

bool is_valid_utf8(std::string_view s);

// Invalid sequences become U+FFFD, one per maximal ill-formed subsequence.
std::string from_utf8_lossy(std::string_view s);

// Unicode White_Space.
bool is_white_space(char32_t c);

std::string_view trim(std::string_view s);
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);
bool is_blank(std::string_view s);

// Only spaces and tabs removed from the end.
std::string_view trim_spaces_and_tabs_end(std::string_view s);

// The pieces between the separators: n separators give n + 1 pieces, empty ones kept.
std::vector<std::string_view> split(std::string_view s, char separator);

// The pieces between runs of whitespace, none empty.
std::vector<std::string_view> split_whitespace(std::string_view s);

// True when `i` is 0, the size, or the start of a character.
bool is_char_boundary(std::string_view s, size_t i);

// Number of characters of valid UTF-8 text.
size_t char_count(std::string_view s);

// Byte offset just after the first `n` characters (the size when there are fewer).
size_t byte_offset_of_char(std::string_view s, size_t n);

// The first `n` characters.
std::string_view take_chars(std::string_view s, size_t n);

std::string to_ascii_lower(std::string_view s);

// Locale-independent lowering of every letter.
std::string to_lower(std::string_view s);

// Appends the UTF-8 form of `c`.
void append_utf8(std::string& out, char32_t c);

}  // namespace ai::text
