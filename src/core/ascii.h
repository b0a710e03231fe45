// Letter case of ASCII text, for protocol words, tags, schemes and file extensions:
// only "A" to "Z" change; every other byte, UTF-8 included, stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace core {

// `c` lowered when it is "A" to "Z".
constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `text` with "A" to "Z" lowered.
std::string ascii_lower(std::string_view text);

// True when `a` and `b` differ at most in the case of ASCII letters.
bool ascii_iequals(std::string_view a, std::string_view b);

}  // namespace core
