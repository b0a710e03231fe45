#include "editor/columns.h"

#include "unicode.h"

namespace editor {

namespace {

constexpr std::size_t kTabWidth = 4;

std::size_t width_of(char32_t c) {
  return c == U'\t' ? kTabWidth : 1;
}

}  // namespace

DisplayColumn display_column(std::string_view line, std::size_t column) {
  std::size_t end = column < line.size() ? column : line.size();
  // Most code is ASCII: one column a byte, a tab four. The widest-line scan runs this
  // over a whole file when it opens, so the plain loop (which vectorises) matters.
  std::size_t tabs = 0;
  bool ascii = true;
  for (std::size_t i = 0; i < end; ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    ascii &= c < 0x80;
    tabs += c == '\t';
  }
  if (ascii) return {end + (kTabWidth - 1) * tabs};
  std::size_t width = 0;
  for (std::size_t i = 0; i < end;) {
    auto d = unicode::decode_at(line, i);
    width += width_of(d.code_point);
    i += d.length;
  }
  return {width};
}

std::size_t column_at_display(std::string_view line, DisplayColumn goal) {
  std::size_t width = 0;
  std::size_t i = 0;
  while (i < line.size() && width < goal.value) {
    auto d = unicode::decode_at(line, i);
    width += width_of(d.code_point);
    i += d.length;
  }
  return i;
}

std::size_t byte_column(std::string_view line, Utf16Offset offset) {
  std::size_t units = 0;
  std::size_t i = 0;
  while (i < line.size() && units < offset.units) {
    auto d = unicode::decode_at(line, i);
    units += d.code_point >= 0x10000 ? 2 : 1;
    i += d.length;
  }
  return i;
}

Utf16Offset utf16_offset(std::string_view line, std::size_t column) {
  std::size_t end = column < line.size() ? column : line.size();
  std::size_t units = 0;
  for (std::size_t i = 0; i < end;) {
    auto d = unicode::decode_at(line, i);
    units += d.code_point >= 0x10000 ? 2 : 1;
    i += d.length;
  }
  return {units};
}

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); i += unicode::decode_at(text, i).length) ++n;
  return n;
}

std::size_t leading_whitespace_len(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size()) {
    auto d = unicode::decode_at(line, i);
    if (!unicode::is_white_space(d.code_point)) break;
    i += d.length;
  }
  return i;
}

bool is_blank(std::string_view text) {
  return leading_whitespace_len(text) == text.size();
}

}  // namespace editor
