// A block of styled text split at its line feeds, each line wrapped to a width and the
// lines stacked in rows of one height: the layout of the multi-line text input and of
// selectable paragraphs. It maps byte offsets of the whole text to points (x, row top)
// and points back to the nearest character boundary.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "gui/geometry.h"
#include "gui/text.h"

#include "gui/element.h"

namespace ui {

// One line of a text (no line feed in it) with the runs covering it.
struct TextLine {
  std::string_view text;
  std::size_t start = 0;  // byte offset in the whole text
  std::vector<gui::TextRun> runs;
};

// Splits `text` at line feeds, cutting `runs` (which cover the text) to each line. A
// line that no run reaches keeps the style of the first run, with length 0.
std::vector<TextLine> split_lines(std::string_view text, const std::vector<gui::TextRun>& runs);

class LongLine;

// The shaped lines of a text; empty before anything is laid out. A line up to
// `kLongLineBytes` is shaped whole; a longer one (a minified file, a base64 blob) is
// wrapped from the advances of its characters, breaking at white space or, in a word
// wider than the row, anywhere, and only the pieces of it that are painted or asked
// about are shaped: the toolkit's layout of a run it cannot break costs the square of
// its length.
class TextBlock {
 public:
  static constexpr std::size_t kLongLineBytes = 2048;

  struct Line {
    std::size_t start = 0;
    std::shared_ptr<const gui::WrappedLine> layout;  // a line shaped whole
    std::shared_ptr<const LongLine> long_line;       // or one shaped as it is painted
    std::size_t row_count() const;
    float width() const;
  };

  TextBlock() = default;
  // Lays out every line of `text`, wrapped at `wrap_width` when given.
  static TextBlock shape(gui::TextSystem& text_system, std::string_view text, float font_size,
                         const std::vector<gui::TextRun>& runs, std::optional<float> wrap_width,
                         float row_height);

  bool empty() const { return lines_.empty(); }
  const std::vector<Line>& lines() const { return lines_; }
  float row_height() const { return row_height_; }
  std::size_t row_count() const;
  float height() const { return static_cast<float>(row_count()) * row_height_; }
  // The widest row.
  float width() const;
  // The width the lines were wrapped at; none when they were not.
  std::optional<float> wrap_width() const { return wrap_width_; }
  // Whether a layout at `width` would hold the same rows: any width from the widest row
  // up to the wrap width does.
  bool fits(std::optional<float> width) const;
  // The x and row top of a byte offset; none past the text or before layout.
  std::optional<gui::Point> position_for_index(std::size_t offset) const;
  // The character boundary nearest to a point: above the block the first row counts,
  // below it the last.
  std::size_t closest_index(gui::Point point) const;
  // Paints the lines with the top-left corner of the first row at `origin`; of a long
  // line only the rows and pieces inside the clip.
  void paint(gui::PaintContext& cx, gui::Point origin) const;

 private:
  std::size_t line_of(std::size_t offset) const;
  std::vector<Line> lines_;
  float row_height_ = 0;
  std::optional<float> wrap_width_;
};

// The blocks an element's layout laid its text out in, kept for its prepaint, which takes
// the one that fits its bounds rather than lay the text out again.
class BlockShaper {
 public:
  BlockShaper(gui::TextSystem& text_system, gui::SharedString text, std::vector<gui::TextRun> runs,
              float font_size, float row_height)
      : text_system_(&text_system),
        text_(std::move(text)),
        runs_(std::move(runs)),
        font_size_(font_size),
        row_height_(row_height) {}
  // The text laid out at `wrap_width` (none: not wrapped), or a kept block that fits it.
  std::shared_ptr<const TextBlock> at(std::optional<float> wrap_width);
  // How many times the text was laid out.
  std::size_t layouts() const { return layouts_; }

 private:
  gui::TextSystem* text_system_;
  gui::SharedString text_;
  std::vector<gui::TextRun> runs_;
  float font_size_;
  float row_height_;
  std::vector<std::shared_ptr<const TextBlock>> kept_;
  std::size_t layouts_ = 0;
};

// The part every text element that keeps its layout shares: the runs, font size, row
// height and wrapping taken from the inherited style at layout, the measured size, the
// block laid out at the element's width (the one the layout measured, when it fits the
// bounds), and the offset under a window point.
class LaidOutText {
 public:
  // One run in the inherited text style covering `len` bytes.
  static gui::TextRun inherited_run(const gui::PaintContext& cx, std::size_t len);

  gui::LayoutId request_layout(gui::PaintContext& cx, gui::App& app, gui::SharedString text,
                               std::vector<gui::TextRun> runs);
  void prepaint(gui::Bounds bounds, gui::App& app);
  void paint(gui::PaintContext& cx) const;

  const gui::SharedString& text() const { return text_; }
  const std::shared_ptr<const TextBlock>& block() const { return block_; }
  gui::Bounds bounds() const { return bounds_; }
  // The offset nearest to a window point, within the text; 0 before layout.
  std::size_t index_at(gui::Point point) const;

 private:
  gui::SharedString text_;
  bool wrap_ = true;
  gui::Bounds bounds_;
  std::shared_ptr<BlockShaper> shaper_;
  std::shared_ptr<const TextBlock> block_;
};

}  // namespace ui
