#include "ui/text_block.h"

#include <algorithm>
#include <cmath>

#include "gui/paint_context.h"
#include "gui/scene.h"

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

void TextBlock::paint(gui::PaintContext& cx, gui::Point origin) const {
  float y = origin.y;
  for (const Line& line : lines_) {
    cx.paint_text(gui::TextPrim{nullptr, line.layout, {origin.x, y}, row_height_});
    y += static_cast<float>(line.layout->row_count()) * row_height_;
  }
}

gui::TextRun LaidOutText::inherited_run(const gui::PaintContext& cx, std::size_t len) {
  const gui::TextStyle& style = cx.text_style();
  gui::TextRun run;
  run.len = len;
  run.font = gui::Font{style.font_family, style.font_weight, style.font_style};
  run.color = style.color;
  return run;
}

gui::LayoutId LaidOutText::request_layout(gui::PaintContext& cx, gui::App& app,
                                          gui::SharedString text, std::vector<gui::TextRun> runs) {
  const gui::TextStyle& style = cx.text_style();
  text_ = std::move(text);
  runs_ = std::move(runs);
  font_size_ = style.font_size_px(cx.rem_size());
  row_height_ = cx.line_height();
  wrap_ = style.white_space != gui::WhiteSpace::Nowrap;
  gui::TextSystem* text_system = &app.text_system();
  auto shared_runs = std::make_shared<const std::vector<gui::TextRun>>(runs_);
  return cx.layout_engine().add_measured(gui::LayoutStyle{}, [text_system, text = text_,
                                                              shared_runs, size = font_size_,
                                                              row = row_height_, wrap = wrap_](
                                                                 std::optional<float> known_width,
                                                                 std::optional<float>,
                                                                 std::optional<float>
                                                                     available_width,
                                                                 std::optional<float>) {
    const std::optional<float> width = known_width ? known_width : available_width;
    const TextBlock block =
        TextBlock::shape(*text_system, text, size, *shared_runs, wrap ? width : std::nullopt, row);
    return gui::Measured{{known_width ? *known_width : std::ceil(block.width()), block.height()}};
  });
}

void LaidOutText::prepaint(gui::Bounds bounds, gui::App& app) {
  bounds_ = bounds;
  block_ = std::make_shared<const TextBlock>(TextBlock::shape(
      app.text_system(), text_, font_size_, runs_,
      wrap_ ? std::optional<float>(bounds.size.width) : std::nullopt, row_height_));
}

void LaidOutText::paint(gui::PaintContext& cx) const {
  if (block_) block_->paint(cx, bounds_.origin);
}

std::size_t LaidOutText::index_at(gui::Point point) const {
  if (!block_) return 0;
  const std::size_t index =
      block_->closest_index({point.x - bounds_.left(), point.y - bounds_.top()});
  return std::min(index, text_.size());
}

}  // namespace ui
