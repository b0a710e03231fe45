// Splitting text: into lines the way every reader of files and tool output here does,
// and at a separator.
#pragma once

#include <string_view>
#include <vector>

namespace core {

// The lines of `text`: each ends at "\n", one "\r" right before it dropped with it; a
// final "\n" starts no further line, and an empty text has none.
std::vector<std::string_view> split_lines(std::string_view text);

// The pieces of `text` between the occurrences of `separator` (not empty): n of them
// give n + 1 pieces, empty ones kept.
std::vector<std::string_view> split(std::string_view text, std::string_view separator);

}  // namespace core
