// The text helper of the AI client that is its own: trimming only spaces and tabs.
// Unicode white space, case and characters are text/unicode.h; byte-level UTF-8 is
// text/utf8.h; ASCII case is core/ascii.h; splitting is core/split.h.
#pragma once

#include <string_view>

namespace ai::text {

// Only spaces and tabs removed from the end.
std::string_view trim_spaces_and_tabs_end(std::string_view s);

}  // namespace ai::text
