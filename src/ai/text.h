// Text helpers of the AI client that are its own: trimming only spaces and tabs,
// splitting at one byte, and ASCII letter-case folding for protocol words. Unicode white
// space, case and characters are unicode.h; byte-level UTF-8 is core/utf8.h.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ai::text {

// Only spaces and tabs removed from the end.
std::string_view trim_spaces_and_tabs_end(std::string_view s);

// The pieces between the separators: n separators give n + 1 pieces, empty ones kept.
std::vector<std::string_view> split(std::string_view s, char separator);

std::string to_ascii_lower(std::string_view s);

}  // namespace ai::text
