// Splitting text into lines the way every reader of files and tool output here does.
#pragma once

#include <string_view>
#include <vector>

namespace core {

// The lines of `text`: each ends at "\n", one "\r" right before it dropped with it; a
// final "\n" starts no further line, and an empty text has none.
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace core
