#include "ui/text_block.h"

#include <algorithm>

#include "gui/scene.h"
#include "gui/window.h"

namespace ui {

std::vector<TextLine> split_lines(std::string_view text, const std::vector<gui::TextRun>& runs) {
  std::vector<TextLine> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    TextLine line{text.substr(start, end - start), start, {}};
    std::size_t at = 0;
    for (const gui::TextRun& run : runs) {
      const std::size_t from = std::max(at, start);
      const std::size_t to = std::min(at + run.len, end);
      at += run.len;
      if (to <= from) continue;
      line.runs.push_back(run);
      line.runs.back().len = to - from;
    }
    if (line.runs.empty() && !runs.empty()) {
      line.runs.push_back(runs.front());
      line.runs.back().len = 0;
    }
    lines.push_back(std::move(line));
    if (end == text.size()) return lines;
    start = end + 1;
  }
}

TextBlock TextBlock::shape(gui::TextSystem& text_system, std::string_view text, float font_size,
                           const std::vector<gui::TextRun>& runs, std::optional<float> wrap_width,
                           float row_height) {
  TextBlock block;
  block.row_height_ = row_height;
  for (const TextLine& line : split_lines(text, runs)) {
    block.lines_.push_back(
        {line.start, text_system.shape_wrapped(line.text, font_size, line.runs, wrap_width)});
  }
  return block;
}

std::size_t TextBlock::row_count() const {
  std::size_t rows = 0;
  for (const Line& line : lines_) rows += line.layout->row_count();
  return rows;
}

float TextBlock::width() const {
  float widest = 0;
  for (const Line& line : lines_) widest = std::max(widest, line.layout->width);
  return widest;
}

std::size_t TextBlock::line_of(std::size_t offset) const {
  const auto after = std::upper_bound(lines_.begin(), lines_.end(), offset,
                                      [](std::size_t o, const Line& l) { return o < l.start; });
  return static_cast<std::size_t>(after - lines_.begin()) - 1;
}

std::optional<gui::Point> TextBlock::position_for_index(std::size_t offset) const {
  if (lines_.empty()) return std::nullopt;
  const std::size_t line = line_of(offset);
  float top = 0;
  for (std::size_t i = 0; i < line; ++i) {
    top += static_cast<float>(lines_[i].layout->row_count()) * row_height_;
  }
  const auto p = lines_[line].layout->position_for_index(offset - lines_[line].start, row_height_);
  if (!p) return std::nullopt;
  return gui::Point{p->x, top + p->y};
}

std::size_t TextBlock::closest_index(gui::Point point) const {
  if (lines_.empty()) return 0;
  float top = 0;
  std::size_t line = 0;
  for (; line + 1 < lines_.size(); ++line) {
    const float bottom = top + static_cast<float>(lines_[line].layout->row_count()) * row_height_;
    if (bottom > point.y) break;
    top = bottom;
  }
  const float local_y = std::max(point.y - top, 0.0f);
  return lines_[line].start +
         lines_[line].layout->closest_index_for_position({point.x, local_y}, row_height_);
}

void TextBlock::paint(gui::Window& window, gui::Point origin) const {
  float y = origin.y;
  for (const Line& line : lines_) {
    window.paint_text(gui::TextPrim{nullptr, line.layout, {origin.x, y}, row_height_});
    y += static_cast<float>(line.layout->row_count()) * row_height_;
  }
}

}  // namespace ui
