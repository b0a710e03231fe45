// Text shaping through the platform's text stack. Views work in byte offsets of their
// own UTF-8 text: a shaped line answers the x of every byte offset and the offset under
// an x; a wrapped line does the same for (row, x). Shaped lines are kept across frames in
// a cache bounded by bytes, least recently used dropped first, so a frame that draws a
// line shaped before (this frame, the last, or when a row scrolls back) does not shape it.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/geometry.h"
#include "gui/style.h"

namespace gui {

struct Font {
  SharedString family = "sans-serif";
  float weight = 400;
  FontStyle style = FontStyle::Normal;
  friend bool operator==(const Font&, const Font&) = default;
};

// Styling of `len` bytes of a text.
struct TextRun {
  size_t len = 0;
  Font font;
  Hsla color = black();
  std::optional<Hsla> background;
  std::optional<UnderlineStyle> underline;
  bool strikethrough = false;
  friend bool operator==(const TextRun&, const TextRun&) = default;
};

namespace detail {
struct PlatformLayout;  // the platform's laid-out text (qt/text_system.cpp)
}

// One shaped line without wrapping, or a part of a longer line: then `text` is the
// line's text from index `start` on, its x positions count from the line's start
// (`start_x` is the x of `start`), `width` is the whole line's, and the methods clamp
// indices and x outside the part to its edges. Far into a long line a float x from the
// line's start is coarse (4 px past 33 million): the offsets, counted from `start_x`,
// keep the spacing of neighbouring characters exact.
class ShapedLine {
 public:
  float width = 0;
  float ascent = 0;
  float descent = 0;
  float font_size = 0;
  std::string text;
  // x of the first glyph at or after `index`; the line's width when there is none.
  float x_for_index(size_t index) const;
  // The same x counted from `start_x`.
  float offset_for_index(size_t index) const;
  // The byte index of the character under x; none at or beyond the width.
  std::optional<size_t> index_for_x(float x) const;
  // The character boundary nearest to x.
  size_t closest_index_for_x(float x) const;
  // The character boundary nearest to an x counted from `start_x`.
  size_t closest_index_for_offset(float offset) const;
  // The width of the text that was shaped: the part's, or the whole line's.
  float shaped_width() const { return boundary_x.empty() ? width : boundary_x.back(); }

  std::vector<float> boundary_x;  // one per byte offset 0..len, from the part's start
  std::shared_ptr<const detail::PlatformLayout> platform;
  bool part = false;
  size_t start = 0;
  double start_x = 0;
};

// One paragraph wrapped into rows.
class WrappedLine {
 public:
  struct Row {
    size_t start = 0;
    size_t end = 0;
    float width = 0;
  };
  std::string text;
  std::vector<Row> rows;
  float width = 0;  // the widest row
  float ascent = 0;
  float font_size = 0;

  size_t row_count() const { return rows.size(); }
  Size size(float line_height) const { return {width, line_height * rows.size()}; }
  // The (x, row top) of a byte offset.
  std::optional<Point> position_for_index(size_t index, float line_height) const;
  // The character boundary nearest to a point inside the block.
  size_t closest_index_for_position(Point p, float line_height) const;

  std::shared_ptr<const detail::PlatformLayout> platform;
};

// Shapes text; one per application, UI thread only.
class TextSystem {
 public:
  TextSystem();
  ~TextSystem();
  std::shared_ptr<const ShapedLine> shape_line(std::string_view text, float font_size,
                                               const std::vector<TextRun>& runs,
                                               TextDirection direction = TextDirection::Auto);
  // A line of printable ASCII set on a grid of `cell_width` (a terminal's cells): each
  // glyph at its cell, without the shaper, for text that changes every frame. Null when
  // the text is not printable ASCII or a font lacks one of its glyphs.
  std::shared_ptr<const ShapedLine> shape_cells(std::string_view text, float font_size,
                                                const std::vector<TextRun>& runs, float cell_width);
  // The cell width at which `shape_line` sets text on cells instead of shaping it: when
  // the text is printable ASCII, its runs cover it, and each run's font sets such text one
  // glyph a character at one shared advance (a monospace font without ligatures).
  std::optional<float> plain_cell_width(std::string_view text, float font_size,
                                        const std::vector<TextRun>& runs);
  // Wraps at `wrap_width` when given; line feeds are not expected (one paragraph). A word
  // wider than a row is broken, or with `keep_words` left whole on a row wider than
  // `wrap_width` (for the caller to cut).
  std::shared_ptr<const WrappedLine> shape_wrapped(std::string_view text, float font_size,
                                                   const std::vector<TextRun>& runs,
                                                   std::optional<float> wrap_width,
                                                   TextDirection direction = TextDirection::Auto,
                                                   bool keep_words = false);
  // How far one character (a grapheme cluster, or any text taken as one) moves the pen
  // in a font at a size, as a shaped line places it; cached.
  float advance(std::string_view cluster, const Font& font, float font_size);
  // Ascent and descent of a font at a size.
  std::pair<float, float> metrics(const Font& font, float font_size);
  std::vector<std::string> font_families();
  // How many lines were actually shaped (not found in the cache), and their bytes.
  size_t shaped_count() const { return shaped_; }
  size_t shaped_bytes() const { return shaped_bytes_; }
  // The bytes the caches of shaped and wrapped lines may hold, each; dropping the least
  // recently used beyond it.
  void set_cache_budget(size_t bytes);
  size_t cached_bytes() const;
  // Lets go of the cached lines that only the caches hold: at rest they keep what a view
  // still holds (the lines on screen, an open editor's), not what closed views showed.
  void release_unheld_lines();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  size_t shaped_ = 0;
  size_t shaped_bytes_ = 0;
};

}  // namespace gui
