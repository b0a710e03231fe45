// The Qt side of shaped text: a QTextLayout with its formats and the mapping between
// the UTF-8 offsets the views use and Qt's UTF-16 positions.
#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QTextLayout>
#include <memory>
#include <optional>
#include <vector>

#include "gui/text.h"

namespace gui::detail {

// One piece of a laid-out line ready to paint: glyphs of one colour, with the run's
// background, underline and strikethrough.
struct PaintRun {
  int line = 0;
  QGlyphRun glyphs;
  QColor color;
  std::optional<QColor> background;
  QRectF extent;  // x from the line start, y within the layout
  std::optional<QColor> underline;
  bool wavy = false;
  bool strike = false;
};

// Without a `layout` the text was set on a cell grid: `paint_runs` are built with it and
// painted straight into the target (its glyphs sit at fixed cells, there is nothing to
// shape or cache), with `ascent` and `height` the font's.
struct PlatformLayout {
  std::unique_ptr<QTextLayout> layout;
  float grid_ascent = 0;
  float grid_height = 0;
  mutable std::optional<std::vector<PaintRun>> paint_runs;  // built at the first paint
  // The text rasterised for a row height and pixel ratio when it is painted a second
  // time; later frames blit it. The first paint draws the glyphs straight.
  mutable bool painted = false;
  mutable QImage raster;
  mutable float raster_line_height = -1;
  mutable qreal raster_ratio = 0;
  QVector<QTextLayout::FormatRange> formats;
  std::vector<int> utf16_of_byte;     // per byte offset 0..len: UTF-16 position at or after it
  std::vector<size_t> byte_of_utf16;  // per UTF-16 position 0..len16
  // A one-row layout of simple text (one glyph per UTF-16 unit, left to right): the x
  // of every UTF-16 position, so painting needs not ask the layout per format.
  std::vector<float> unit_x;
};

QFont to_qfont(const Font& font, float size);
QColor to_qcolor(const Hsla& c);

}  // namespace gui::detail
