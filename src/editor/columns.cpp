#include "editor/columns.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "text/unicode.h"

namespace editor {

namespace {

constexpr std::size_t kTabWidth = 4;

std::size_t width_of(char32_t c) {
  return c == U'\t' ? kTabWidth : 1;
}

// The end of the ASCII bytes from `i` on, before `end`; long lines are mostly ASCII, so
// they are stepped over eight bytes at a time.
std::size_t ascii_end(std::string_view text, std::size_t i, std::size_t end) {
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  for (std::uint64_t w; i + 8 <= end; i += 8) {
    std::memcpy(&w, text.data() + i, 8);
    if ((w & kHigh) != 0) break;
  }
  while (i < end && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  return i;
}

}  // namespace

DisplayColumn display_column(std::string_view line, std::size_t column) {
  std::size_t end = column < line.size() ? column : line.size();
  // Most code is ASCII: one column a byte, a tab four. The widest-line scan runs this
  // over a whole file when it opens, so the plain loops (which vectorise) matter.
  std::size_t width = 0;
  for (std::size_t i = 0; i < end;) {
    if (std::size_t j = ascii_end(line, i, end); j > i) {
      std::size_t tabs = 0;
      for (std::size_t k = i; k < j; ++k) tabs += line[k] == '\t';
      width += j - i + (kTabWidth - 1) * tabs;
      i = j;
      continue;
    }
    auto d = text::decode_at(line, i);
    width += width_of(d.code_point);
    i += d.length;
  }
  return {width};
}

std::size_t column_at_display(std::string_view line, DisplayColumn goal) {
  std::size_t width = 0;
  std::size_t i = 0;
  while (i < line.size() && width < goal.value) {
    auto d = text::decode_at(line, i);
    width += width_of(d.code_point);
    i += d.length;
  }
  return i;
}

std::size_t byte_column(std::string_view line, Utf16Offset offset) {
  std::size_t units = 0;
  std::size_t i = 0;
  while (i < line.size() && units < offset.units) {
    auto d = text::decode_at(line, i);
    units += d.code_point >= 0x10000 ? 2 : 1;
    i += d.length;
  }
  return i;
}

Utf16Offset utf16_offset(std::string_view line, std::size_t column) {
  std::size_t end = column < line.size() ? column : line.size();
  std::size_t units = 0;
  for (std::size_t i = 0; i < end;) {
    if (std::size_t j = ascii_end(line, i, end); j > i) {
      units += j - i;
      i = j;
      continue;
    }
    auto d = text::decode_at(line, i);
    units += d.code_point >= 0x10000 ? 2 : 1;
    i += d.length;
  }
  return {units};
}

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (std::size_t j = ascii_end(text, i, text.size()); j > i) {
      n += j - i;
      i = j;
      continue;
    }
    i += text::decode_at(text, i).length;
    ++n;
  }
  return n;
}

std::size_t leading_whitespace_len(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size()) {
    auto d = text::decode_at(line, i);
    if (!text::is_white_space(d.code_point)) break;
    i += d.length;
  }
  return i;
}

bool is_blank(std::string_view text) {
  return leading_whitespace_len(text) == text.size();
}

}  // namespace editor
