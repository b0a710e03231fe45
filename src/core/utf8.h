// UTF-8 checks shared by every reader of outside text: whether a byte string is valid
// UTF-8, and a lossy conversion that puts U+FFFD in place of each invalid sequence.
#pragma once

#include <string>
#include <string_view>

namespace core {

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool is_valid_utf8(std::string_view text);

// `text` with every maximal invalid subsequence replaced by U+FFFD.
std::string to_utf8_lossy(std::string_view text);

}  // namespace core
