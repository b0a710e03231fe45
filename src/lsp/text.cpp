#include "lsp/text.h"

#include "core/utf8.h"
#include "unicode.h"

namespace lsp {

std::pair<char32_t, size_t> decode_at(std::string_view text, size_t at) {
  const unicode::Decoded c = unicode::decode_at(text, at);
  // A real U+FFFD is valid; a malformed sequence of any length counts as its first byte.
  if (c.code_point == U'\uFFFD' && !core::is_valid_utf8(text.substr(at, c.length)))
    return {U'\uFFFD', 1};
  return {c.code_point, c.length};
}

std::optional<char32_t> first_char(std::string_view text) {
  if (text.empty() || !core::is_valid_utf8(text)) return std::nullopt;
  return decode_at(text, 0).first;
}

}  // namespace lsp
