// How the language-server client reads characters out of UTF-8 text: one scalar at a
// time, a byte that starts no valid sequence counting as one U+FFFD of its own (so each
// invalid byte is one UTF-16 unit, as its replacement character would be).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace lsp {

// The scalar starting at byte `at` of `text` and its length in bytes; a byte that does
// not start a valid sequence reads as U+FFFD of length 1.
std::pair<char32_t, size_t> decode_at(std::string_view text, size_t at);

// The first Unicode scalar of valid UTF-8 text; none when the text is empty or invalid.
std::optional<char32_t> first_char(std::string_view text);

}  // namespace lsp
