// Text helpers of the AI client, on UTF-8 strings: trimming and splitting by Unicode
// White_Space, counting and cutting by characters (scalar values), and letter-case
// folding (ASCII only, or full Unicode lowering). Validation and lossy decoding are
// core/utf8.h; character properties are unicode.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ai::text {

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
