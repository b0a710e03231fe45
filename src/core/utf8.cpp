/*
 * Validates, repairs and walks UTF-8 by hand; ICU is used only to lower-case text that isn't pure
 * ASCII. Validation and repair share one strict sequence check and accept any bytes. The decoder,
 * and the trimming built on it, do no such check and count on valid text. Boundary search looks
 * only for bytes that aren't continuation bytes.
 */
#include "core/utf8.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>

namespace core {
namespace {

// Length of the valid sequence starting at `at`, or 0 when the bytes there do not start
// one; `*maximal` is then the length of the invalid prefix that stands for one U+FFFD.
size_t valid_sequence(std::string_view text, size_t at, size_t* maximal) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  *maximal = 1;
  if (lead < 0x80) return 1;
  size_t length;
  uint8_t low = 0x80, high = 0xBF;  // the allowed range of the second byte
  // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so they are refused as leads along
  // with stray continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  for (size_t i = 1; i < length; ++i) {
    if (at + i >= text.size()) return 0;
    const uint8_t b = byte(at + i);
    const uint8_t lo = i == 1 ? low : 0x80;
    const uint8_t hi = i == 1 ? high : 0xBF;
    // The offending byte isn't counted in the prefix: E2 82 41 leaves `*maximal` at 2, so repair
    // writes one U+FFFD and then reads 41 as 'A'.
    if (b < lo || b > hi) return 0;
    *maximal = i + 1;
  }
  return length;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    size_t maximal;
    const size_t n = valid_sequence(text, at, &maximal);
    if (n == 0) return false;
    at += n;
  }
  return true;
}

std::string to_utf8_lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    size_t maximal;
    const size_t n = valid_sequence(text, at, &maximal);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      at += maximal;
    } else {
      out.append(text, at, n);
      at += n;
    }
  }
  return out;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

char32_t next_char(std::string_view text, size_t& offset) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  unsigned char b = p[offset];
  if (b < 0x80) {
    ++offset;
    return b;
  }
  size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
  // The mask keeps the lead's payload bits, 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4: C3 A9 gives
  // 3, then 3 << 6 | 0x29 = U+00E9.
  char32_t c = b & (0x3F >> (len - 1));
  for (size_t k = 1; k < len && offset + k < text.size(); ++k)
    c = (c << 6) | (p[offset + k] & 0x3F);
  offset += len;
  return c;
}

std::string_view trim_start(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    size_t next = i;
    if (!is_white_space(next_char(text, next))) break;
    i = next;
  }
  return text.substr(i);
}

std::string_view trim_end(std::string_view text) {
  size_t end = text.size();
  while (end > 0) {
    // Steps back to the start of the last remaining character, since decoding works only forwards.
    size_t start = floor_boundary(text, end - 1);
    size_t probe = start;
    if (!is_white_space(next_char(text, probe))) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) {
  return trim_end(trim_start(text));
}

std::string to_lower(std::string_view text) {
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  std::string out;
  // ASCII needs no conversion to UTF-16 and back.
  if (ascii) {
    out.assign(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale keeps 'I' lower-casing to 'i' even where the user's language is Turkish. The
  // result can differ in length from the input, so byte offsets don't carry over.
  u.toLower(icu::Locale::getRoot());
  u.toUTF8String(out);
  return out;
}

bool is_char_boundary(std::string_view text, size_t offset) {
  if (offset >= text.size()) return offset == text.size();
  // Continuation bytes have the form 10xxxxxx; anything else begins a character.
  return (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

size_t floor_boundary(std::string_view text, size_t offset) {
  if (offset >= text.size()) return text.size();
  while (offset > 0 && !is_char_boundary(text, offset)) --offset;
  return offset;
}

size_t ceil_boundary(std::string_view text, size_t offset) {
  while (offset < text.size() && !is_char_boundary(text, offset)) ++offset;
  return std::min(offset, text.size());
}

size_t prefix_of_chars(std::string_view text, size_t count) {
  size_t i = 0;
  for (size_t k = 0; k < count && i < text.size(); ++k) next_char(text, i);
  // next_char can step past the end when the last character is cut short, hence the clamp.
  return std::min(i, text.size());
}

}  // namespace core
