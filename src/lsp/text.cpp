#include "lsp/text.h"

#include "text/unicode.h"
#include "text/utf8.h"

namespace lsp {

std::pair<char32_t, size_t> decode_at(std::string_view text, size_t at) {
  const text::Decoded c = text::decode_at(text, at);
  // A real U+FFFD is valid; a malformed sequence of any length counts as its first byte.
  if (c.code_point == U'\uFFFD' && !text::is_valid_utf8(text.substr(at, c.length)))
    return {U'\uFFFD', 1};
  return {c.code_point, c.length};
}

std::optional<char32_t> first_char(std::string_view text) {
  if (text.empty() || !text::is_valid_utf8(text)) return std::nullopt;
  return decode_at(text, 0).first;
}

}  // namespace lsp
