// Positions as language servers count them: a zero-based line and a zero-based column
// in UTF-16 code units. The rest of the program counts byte columns; the conversions
// between the two live here, on the text of one line, and the column types are kept
// apart so that one can't be passed for the other.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lsp/json.h"

namespace lsp {

// A column counted in UTF-16 code units from the start of its line.
struct Utf16Column {
  uint32_t value = 0;
  auto operator<=>(const Utf16Column&) const = default;
};

// A zero-based line and UTF-16 column.
struct Position {
  uint32_t line = 0;
  Utf16Column character;
  auto operator<=>(const Position&) const = default;
};

// A start and an end position.
struct Range {
  Position start;
  Position end;
  bool operator==(const Range&) const = default;
};

// Reads {"start": {"line", "character"}, "end": {...}}; each number must be a
// non-negative integer and keeps its low 32 bits. None for anything else.
std::optional<Range> read_range(const Json& value);

// {"line": line, "character": character}.
Json position_json(uint32_t line, Utf16Column character);

// The UTF-16 length of the first `byte_column` bytes of `line` (clamped to the line).
// Bytes that are not valid UTF-8 count as one unit each, as their U+FFFD would.
Utf16Column utf16_column(std::string_view line, size_t byte_column);

// The byte column of a UTF-16 column in `line`: always on a character boundary, at the
// start of the character the column falls inside, and at most the line's length.
size_t byte_column(std::string_view line, Utf16Column column);

}  // namespace lsp
