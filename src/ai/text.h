// Text helpers of the AI client that are its own: trimming only spaces and tabs, and
// splitting at one byte. Unicode white space, case and characters are unicode.h;
// byte-level UTF-8 is core/utf8.h; ASCII case is core/ascii.h.
#pragma once

#include <string_view>
#include <vector>

namespace ai::text {

// Only spaces and tabs removed from the end.
std::string_view trim_spaces_and_tabs_end(std::string_view s);

// The pieces between the separators: n separators give n + 1 pieces, empty ones kept.
std::vector<std::string_view> split(std::string_view s, char separator);

}  // namespace ai::text
