// Shortening a long tool text to a byte budget around a marker that counts what was
// left out, as every tool's output is shortened.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ai::tools {

// `text` without trailing white space when it fits `budget` bytes; else its head (two
// thirds of the budget) and tail around "\n… N bytes omitted …\n", never splitting a
// character.
std::string elide_middle(std::string_view text, size_t budget);

// The two ends of a text whose middle, `omitted` bytes, was left out: `head`, then
// "\n… N bytes omitted …\n", then `tail` without trailing white space.
std::string join_ends(std::string_view head, size_t omitted, std::string_view tail);

}  // namespace ai::tools
