// Glyphs of text set on a cell grid (a terminal's rows, a code editor's lines), blended
// straight into the target image. Qt blends each glyph's coverage into the target through
// its general paint path, which is most of a frame when a full-screen program redraws
// every cell; here each glyph's coverage is rendered by Qt once per font and sub-pixel
// offset and blended into the target's pixels by hand, skipping what it does not cover.
#pragma once

#include <QColor>
#include <QGlyphRun>
#include <QPainter>

namespace gui::qt {

// The device pixels a rectangular clip set now lets through: the raster engine rounds
// each of its edges to the nearest pixel.
QRect device_pixels(const QPainter& p, const QRectF& clip);

// Draws the glyphs of `run` at `at` in `color`, exactly as QPainter::drawGlyphRun would;
// `clip` is the painter's whole clip in device pixels (or the target's pixels when it has
// none), null when the clip is not one rectangle. False (and nothing drawn) where the
// painter's state would make the result differ from Qt's own glyphs: a transform beyond
// a uniform scale and a translation, opacity, another composition mode, a clip that is not
// a rectangle, a translucent colour, a target other than a 32-bit image, font settings
// under which Qt corrects the gamma of glyphs, or a Qt that places glyphs otherwise (each
// font and scale is checked against Qt's own drawing at its first use).
bool draw_cell_glyphs(QPainter& p, const QGlyphRun& run, QPointF at, const QColor& color,
                      const QRect* clip);

}  // namespace gui::qt
