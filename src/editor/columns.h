// Column arithmetic on one line of text: display columns (a tab counts four, every
// other character one), UTF-16 offsets as the platform's text input and language
// servers count them, and the leading white space that indentation works with.
#pragma once

#include <compare>
#include <cstddef>
#include <string_view>

namespace editor {

// An offset into a line in UTF-16 code units; kept apart from byte columns by type.
struct Utf16Offset {
  std::size_t units = 0;
  auto operator<=>(const Utf16Offset&) const = default;
};

// A count of display columns (tab = 4, any other character = 1).
struct DisplayColumn {
  std::size_t value = 0;
  auto operator<=>(const DisplayColumn&) const = default;
};

// The display column of byte column `column` of `line`.
DisplayColumn display_column(std::string_view line, std::size_t column);

// The display width of the whole line.
inline DisplayColumn display_width(std::string_view line) {
  return display_column(line, line.size());
}

// The byte column where a vertical move aiming at `goal` lands: characters are taken
// until their widths reach the goal, so a tab straddling it is stepped over; the
// line's end when the line is shorter.
std::size_t column_at_display(std::string_view line, DisplayColumn goal);

// The byte column of a UTF-16 offset: characters are walked while the units counted
// stay below the offset, so an offset inside a surrogate pair ends after that
// character; an offset past the end gives the line's end.
std::size_t byte_column(std::string_view line, Utf16Offset offset);

// The UTF-16 offset of byte column `column` (clamped to the line).
Utf16Offset utf16_offset(std::string_view line, std::size_t column);

// The number of characters (code points) in the text.
std::size_t char_count(std::string_view text);

// The byte length of the line's leading Unicode white space.
std::size_t leading_whitespace_len(std::string_view line);

// True when every character of the text is Unicode white space (also when empty).
bool is_blank(std::string_view text);

}  // namespace editor
