// Small UTF-8 helpers the language-server client reads and writes text with: decoding
// one scalar, encoding one, and trimming Unicode white space.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lsp {

// The scalar starting at byte `at` of `text` and its length in bytes; a byte that does
// not start a valid sequence reads as U+FFFD of length 1.
std::pair<char32_t, size_t> decode_at(std::string_view text, size_t at);

// The first Unicode scalar of valid UTF-8 text; none when the text is empty or invalid.
std::optional<char32_t> first_char(std::string_view text);

// The UTF-8 encoding of one Unicode scalar.
std::string utf8_encode(char32_t c);

// `text` without leading and trailing Unicode white space.
std::string_view trim(std::string_view text);

}  // namespace lsp
