// Positions inside a text input's UTF-8 text: grapheme and word boundaries, and the
// conversion between byte offsets and the UTF-16 offsets of the platform's text-input
// boundary. Byte ranges and UTF-16 ranges are distinct types so they never mix.
#pragma once

#include <cstddef>
#include <string_view>

#include "gui/input_handler.h"

namespace ui::text_input {

// A range of bytes of the text, start <= end, both on character boundaries.
struct ByteRange {
  std::size_t start = 0;
  std::size_t end = 0;
  bool empty() const { return start == end; }
  std::size_t length() const { return end - start; }
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// The largest grapheme cluster start below `offset`; 0 when there is none.
std::size_t previous_boundary(std::string_view text, std::size_t offset);

// The smallest grapheme cluster start above `offset`; the text length when none is.
std::size_t next_boundary(std::string_view text, std::size_t offset);

enum class Direction { Backward, Forward };

// The next word boundary from `offset`: white space is skipped, then a run of word
// characters (letters, digits, "_") or of other characters is stepped over.
std::size_t word_boundary(std::string_view text, std::size_t offset, Direction direction);

// The UTF-16 code units of the characters that begin before byte `offset`.
std::size_t utf16_from_byte(std::string_view text, std::size_t offset);

// The byte offset reached after stepping over characters until `offset` UTF-16 units are
// counted; the text length for an offset past the end.
std::size_t byte_from_utf16(std::string_view text, std::size_t offset);

gui::Utf16Range to_utf16(std::string_view text, ByteRange range);

// Both ends converted; a range given backwards is put in order.
ByteRange to_bytes(std::string_view text, gui::Utf16Range range);

}  // namespace ui::text_input
