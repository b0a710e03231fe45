#include "editor/line_part.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "text/unicode.h"

namespace editor {

namespace {

constexpr std::size_t kStepBytes = 64;
constexpr std::size_t kBlockBytes = 64 * kStepBytes;
constexpr std::size_t kClusterBytes = 64;

// Whether eight bytes are all printable ASCII (0x20 to 0x7E), tested as one word.
bool printable8(const char* p) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  if ((w & kHigh) != 0) return false;
  // With no high bit set, these find a byte below 0x20 and a byte equal to 0x7F.
  if (((w - kOnes * 0x20) & ~w & kHigh) != 0) return false;
  std::uint64_t d = w ^ (kOnes * 0x7F);
  return ((d - kOnes) & ~d & kHigh) == 0;
}

}  // namespace

LineMeasure::LineMeasure(gui::TextSystem& text_system, const gui::Font& font, float font_size)
    : text_system_(text_system), font_(font), font_size_(font_size) {
  for (int c = 0; c < 128; ++c) {
    char byte = static_cast<char>(c);
    ascii_[c] = text_system.advance(std::string_view(&byte, 1), font, font_size);
  }
  ascii_[static_cast<int>('\t')] = 4 * ascii_[static_cast<int>(' ')];
  for (int c = 0x21; c < 0x7F; ++c) fixed_pitch_ = fixed_pitch_ && ascii_[c] == ascii_[0x20];
}

std::pair<double, std::size_t> LineMeasure::advance_at(std::string_view text,
                                                       std::size_t at) const {
  auto c = static_cast<unsigned char>(text[at]);
  // An ASCII character followed by another ASCII one is a cluster of its own.
  if (c < 0x80 && (at + 1 == text.size() || static_cast<unsigned char>(text[at + 1]) < 0x80))
    return {ascii_[c], 1};
  // Segmented within a few dozen bytes: no cluster of real text is longer.
  std::size_t end = text::next_grapheme_boundary(text.substr(0, at + kClusterBytes), at);
  return {text_system_.advance(text.substr(at, end - at), font_, font_size_), end - at};
}

double LineMeasure::width(std::string_view text) const {
  double x = 0;
  std::size_t i = 0;
  std::size_t n = text.size();
  while (i < n) {
    // In a fixed-pitch font eight printable ASCII bytes are one multiplication; the
    // byte after them must be ASCII too, or it might join the eighth into a cluster.
    if (fixed_pitch_) {
      std::size_t run = i;
      while (run + 8 <= n && printable8(text.data() + run) &&
             (run + 8 == n || static_cast<unsigned char>(text[run + 8]) < 0x80))
        run += 8;
      x += static_cast<double>(run - i) * ascii_[0x20];
      i = run;
      if (i >= n) break;
    }
    auto [advance, length] = advance_at(text, i);
    x += advance;
    i += length;
  }
  return x;
}

std::size_t LineMeasure::step_end(std::string_view text, std::size_t at, std::size_t bytes) {
  std::size_t end = std::min(text.size(), at + bytes);
  if (end == text.size()) return end;
  // Never inside a character or a cluster: the cluster holding the byte before `end`.
  std::size_t start = end - 1;
  while (start > at && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return std::max(end, text::next_grapheme_boundary(text.substr(0, start + kClusterBytes), start));
}

std::size_t LineMeasure::block_end(std::string_view text, std::size_t at) {
  return step_end(text, at, kBlockBytes);
}

LinePart LineMeasure::visible_part(std::string_view text, float from_x, float to_x,
                                   LinePart start) const {
  LinePart part;
  double x = start.x;
  // Each tab is widened by three units in the shaped text.
  std::size_t widened = start.index - start.begin;
  std::size_t at = start.begin;
  // Whole blocks, then whole steps, left of the visible range are measured and skipped.
  for (std::size_t block : {kBlockBytes, kStepBytes}) {
    while (at < text.size()) {
      std::size_t end = step_end(text, at, block);
      std::string_view step = text.substr(at, end - at);
      double w = width(step);
      if (x + w > from_x) break;
      x += w;
      widened += 3 * static_cast<std::size_t>(std::count(step.begin(), step.end(), '\t'));
      at = end;
    }
  }
  part.begin = at;
  part.index = at + widened;
  part.x = x;
  // Then whole steps until the range is covered.
  while (at < text.size() && x < to_x) {
    std::size_t end = step_end(text, at, kStepBytes);
    x += width(text.substr(at, end - at));
    at = end;
  }
  part.end = at;
  return part;
}

}  // namespace editor
