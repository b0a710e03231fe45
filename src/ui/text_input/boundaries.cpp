/*
 * Finds the positions that caret movement, deletion and the platform's text calls need in a UTF-8
 * text. No state is kept between calls: apart from the step back by one cluster, a result comes
 * from decoding the text from its first byte, so the cost grows with the text. Word steps work on
 * a decoded character list, while the range conversions reduce to one offset conversion per end.
 */
#include "ui/text_input/boundaries.h"

#include <algorithm>
#include <vector>

#include "text/unicode.h"

namespace ui::text_input {
namespace {

// One character with the byte offset it starts at.
struct Char {
  std::size_t offset;
  char32_t code_point;
};

std::vector<Char> characters(std::string_view text) {
  std::vector<Char> chars;
  for (std::size_t at = 0; at < text.size();) {
    const auto d = text::decode_at(text, at);
    chars.push_back({at, d.code_point});
    at += d.length;
  }
  return chars;
}

// 0: white space, 1: word character, 2: anything else.
int char_class(char32_t c) {
  if (text::is_white_space(c)) return 0;
  if (c == '_' || text::is_alphabetic(c) || text::is_numeric(c)) return 1;
  return 2;
}

std::size_t utf16_units(char32_t c) {
  return c > 0xFFFF ? 2 : 1;
}

}  // namespace

std::size_t previous_boundary(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  return offset == 0 ? 0 : text::prev_grapheme_boundary(text, offset);
}

// An offset at or past the end gives the text length, since the walk stops there.
std::size_t next_boundary(std::string_view text, std::size_t offset) {
  // Clusters are walked from the start so that an offset inside one still steps to the
  // start of the next real cluster.
  std::size_t at = 0;
  while (at < text.size() && at <= offset) at = text::next_grapheme_boundary(text, at);
  return at;
}

// In "foo  bar", going forward from 3 skips two spaces and the word and gives 8; going backward
// from 5 skips the same spaces and gives 0.
std::size_t word_boundary(std::string_view text, std::size_t offset, Direction direction) {
  const std::vector<Char> chars = characters(text);
  if (direction == Direction::Forward) {
    std::size_t i = 0;
    while (i < chars.size() && chars[i].offset < offset) ++i;
    while (i < chars.size() && char_class(chars[i].code_point) == 0) ++i;
    if (i == chars.size()) return text.size();
    const int cls = char_class(chars[i].code_point);
    while (i < chars.size() && char_class(chars[i].code_point) == cls) ++i;
    return i == chars.size() ? text.size() : chars[i].offset;
  }
  std::size_t d = 0;
  while (d < chars.size() && chars[d].offset < offset) ++d;
  while (d > 0 && char_class(chars[d - 1].code_point) == 0) --d;
  if (d == 0) return 0;
  const int cls = char_class(chars[d - 1].code_point);
  while (d > 0 && char_class(chars[d - 1].code_point) == cls) --d;
  // The loop above has stepped back over at least one character, so d is a valid index here.
  return chars[d].offset;
}

std::size_t utf16_from_byte(std::string_view text, std::size_t offset) {
  std::size_t units = 0;
  for (std::size_t at = 0; at < text.size() && at < offset;) {
    const auto d = text::decode_at(text, at);
    units += utf16_units(d.code_point);
    at += d.length;
  }
  return units;
}

// An offset inside a surrogate pair lands after the character: with a 4-byte character following
// "a", offset 2 counts 1, then 3 units, and gives byte 5.
std::size_t byte_from_utf16(std::string_view text, std::size_t offset) {
  std::size_t at = 0;
  for (std::size_t units = 0; at < text.size() && units < offset;) {
    const auto d = text::decode_at(text, at);
    units += utf16_units(d.code_point);
    at += d.length;
  }
  return at;
}

gui::Utf16Range to_utf16(std::string_view text, ByteRange range) {
  return {utf16_from_byte(text, range.start), utf16_from_byte(text, range.end)};
}

ByteRange to_bytes(std::string_view text, gui::Utf16Range range) {
  const std::size_t a = byte_from_utf16(text, range.start);
  const std::size_t b = byte_from_utf16(text, range.end);
  return {std::min(a, b), std::max(a, b)};
}

}  // namespace ui::text_input
