// Small text tools shared by the readers of git's and gh's output: trimming ASCII
// blanks, strict number parsing and C-quoted path names. Lines and pieces are
// core/split.h; Unicode white space is unicode.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace git {

// `text` without blank, tab, line feed, form feed and carriage return at both ends.
std::string_view trim_ascii(std::string_view text);

// A decimal unsigned 32-bit number with an optional leading "+"; none when the text is
// empty, has anything else in it or is too large.
std::optional<uint32_t> parse_u32(std::string_view text);

// A decimal signed 64-bit number with an optional leading "+" or "-".
std::optional<int64_t> parse_i64(std::string_view text);

// `text` with its first character in its Unicode upper-case form (possibly longer).
std::string upper_first(std::string_view text);

// The text of a name that git may print in double quotes with C escapes ("\t", "\303",
// "\""); a name without the quotes is returned as it is.
std::string unquote_c_name(std::string_view name);

}  // namespace git
