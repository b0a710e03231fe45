/*
 * Reads and writes protocol positions and converts between byte columns and UTF-16 columns. Both
 * conversions walk the line from its start, one decoded character at a time, so their cost grows
 * with the column.
 */
#include "lsp/position.h"

#include <algorithm>

#include "lsp/text.h"

namespace lsp {
namespace {

// Characters from U+10000 up need a surrogate pair in UTF-16.
uint32_t utf16_units(char32_t c) {
  return c >= 0x10000 ? 2 : 1;
}

std::optional<uint32_t> low_32_bits(const Json& value) {
  auto n = unsigned_of(value);
  if (!n) return std::nullopt;
  // 4294967301, which is 2^32 + 5, becomes 5.
  return static_cast<uint32_t>(*n);
}

std::optional<Position> read_position(const Json& value) {
  auto line = low_32_bits(member(value, "line"));
  auto character = low_32_bits(member(value, "character"));
  if (!line || !character) return std::nullopt;
  return Position{*line, Utf16Column{*character}};
}

}  // namespace

std::optional<Range> read_range(const Json& value) {
  auto start = read_position(member(value, "start"));
  auto end = read_position(member(value, "end"));
  if (!start || !end) return std::nullopt;
  return Range{*start, *end};
}

Json position_json(uint32_t line, Utf16Column character) {
  Json p = Json::object();
  p["line"] = line;
  p["character"] = character.value;
  return p;
}

Utf16Column utf16_column(std::string_view line, size_t byte_column) {
  const size_t end = std::min(byte_column, line.size());
  uint32_t units = 0;
  // A byte column inside a character counts that whole character. With "a", a two-byte letter and
  // a four-byte emoji, byte 3 gives 2 units and byte 5 already gives 4.
  for (size_t at = 0; at < end;) {
    auto [c, length] = decode_at(line, at);
    units += utf16_units(c);
    at += length;
  }
  return Utf16Column{units};
}

size_t byte_column(std::string_view line, Utf16Column column) {
  uint32_t units = 0;
  size_t at = 0;
  while (at < line.size()) {
    auto [c, length] = decode_at(line, at);
    // Stops before a character that would pass the column. In the same line, column 3 lies inside
    // the emoji (2 + 2 > 3), so the result is byte 3, where the emoji starts.
    if (units + utf16_units(c) > column.value) break;
    units += utf16_units(c);
    at += length;
  }
  return at;
}

}  // namespace lsp
