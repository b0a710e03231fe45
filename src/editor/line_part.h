// The part of a long line that one frame shapes: the text area shapes, colours and
// paints only the bytes around the visible x range of such a line and places them at
// the x that the characters before them add up to, measured one character at a time
// from the font's advances without shaping them.
#pragma once

#include <cstddef>
#include <string_view>

#include "gui/text.h"

namespace editor {

// Lines at least this many bytes long are shaped in part.
inline constexpr std::size_t kPartShapingBytes = 2048;

// Bytes [begin, end) of a line, cut at character boundaries; `index` is the index of
// `begin` in the line's shaped text (tabs widened to four spaces) and `x` its x.
struct LinePart {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t index = 0;
  double x = 0;
};

// Measures a line's characters in one font at one size.
class LineMeasure {
 public:
  LineMeasure(gui::TextSystem& text_system, const gui::Font& font, float font_size);

  // The part of `text` that covers x from `from_x` to `to_x`. Its edges move in steps
  // of about 64 bytes, so that nearby scroll positions shape the same part. The walk
  // starts at `start`, a cluster edge left of `from_x` with its index and x.
  LinePart visible_part(std::string_view text, float from_x, float to_x, LinePart start = {}) const;
  // The width of text shaped on its own line, a tab counting four spaces.
  double width(std::string_view text) const;
  // The end of the block of about 4 KiB that starts at `at`, at a cluster edge.
  static std::size_t block_end(std::string_view text, std::size_t at);
  // Whether `other` measures in the same font at the same size.
  bool same_as(const LineMeasure& other) const {
    return &text_system_ == &other.text_system_ && font_ == other.font_ &&
           font_size_ == other.font_size_;
  }

 private:
  // The end of the step that starts at `at`: about `bytes` on, at a cluster edge.
  static std::size_t step_end(std::string_view text, std::size_t at, std::size_t bytes);
  // The advance of the character at `at` and its length in bytes.
  std::pair<double, std::size_t> advance_at(std::string_view text, std::size_t at) const;

  gui::TextSystem& text_system_;
  gui::Font font_;
  float font_size_;
  double ascii_[128];
  // Every printable ASCII character has the same advance.
  bool fixed_pitch_ = true;
};

}  // namespace editor
