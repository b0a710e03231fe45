// Small UTF-8 helpers for the screen model: encoding a code point, cutting text.
#pragma once

#include <string>
#include <string_view>

namespace terminal::utf8 {

// Appends the UTF-8 form of a code point.
void append(std::string& out, char32_t c);

// The first `count` code points of valid UTF-8 text.
std::string prefix(std::string_view text, size_t count);

}  // namespace terminal::utf8
