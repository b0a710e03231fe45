/*
 * Shaped lines pass from one frame to the next through two maps keyed by line index. begin_frame
 * must run first, as it turns the new map into the old one and drops whatever the last frame did
 * not use. take then moves a matching entry across, and after a miss the caller shapes the line
 * and hands it to keep.
 */
#include "editor/line_shapes.h"

#include <algorithm>

namespace editor {

LineShapes::~LineShapes() = default;

void LineShapes::begin_frame() {
  last_ = std::move(next_);
  // A moved-from map has no guaranteed contents, so it is emptied explicitly.
  next_.clear();
}

bool LineShapes::same(const Entry& entry, const LineShapeSource& source) {
  const auto same_mark = [](const syntax::DiagnosticMark& a, const syntax::DiagnosticMark& b) {
    return a.start == b.start && a.end == b.end && a.severity == b.severity && a.faded == b.faded;
  };
  return entry.text == source.text && entry.language == source.language &&
         entry.state == source.state && entry.scale == source.scale &&
         entry.font_size == source.font_size && entry.font == source.font &&
         std::equal(entry.marks.begin(), entry.marks.end(), source.marks.begin(),
                    source.marks.end(), same_mark);
}

std::shared_ptr<const gui::ShapedLine> LineShapes::take(std::size_t line,
                                                        const LineShapeSource& source) {
  auto it = last_.find(line);
  if (it == last_.end() || !same(it->second, source)) return nullptr;
  // The entry leaves the old map, so a second take of this line in one frame returns null.
  Entry& entry = next_[line] = std::move(it->second);
  last_.erase(it);
  return entry.shaped;
}

void LineShapes::keep(std::size_t line, const LineShapeSource& source,
                      std::shared_ptr<const gui::ShapedLine> shaped) {
  Entry& entry = next_[line];
  entry.text.assign(source.text);
  entry.language = source.language;
  entry.state = source.state;
  entry.marks.assign(source.marks.begin(), source.marks.end());
  entry.scale = source.scale;
  entry.font_size = source.font_size;
  entry.font = source.font;
  entry.shaped = std::move(shaped);
}

}  // namespace editor
