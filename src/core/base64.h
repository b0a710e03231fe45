// Base64 text of bytes (the standard alphabet with "=" padding), as data URLs carry
// images.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace core {

std::string base64_encode(std::string_view bytes);

// The bytes of a Base64 text; none when it holds a character outside the alphabet or
// its padding is wrong. Line breaks and missing final padding are not accepted.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace core
