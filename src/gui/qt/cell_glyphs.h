// Glyphs of text set on a cell grid (a terminal's rows), blended as one image per run.
// Qt blends each glyph's coverage into the target one pixel at a time, which is most of
// a frame when a full-screen program redraws every cell; here each glyph's coverage is
// rendered by Qt once per font and sub-pixel offset, a run's glyphs are set in the run's
// colour into one image, and Qt blends that image, several pixels at a time.
#pragma once

#include <QColor>
#include <QGlyphRun>
#include <QPainter>

namespace gui::qt {

// Draws the glyphs of `run` at `at` in `color`, exactly as QPainter::drawGlyphRun would;
// false (and nothing drawn) where the painter's state would make the image differ from
// Qt's own glyphs: a transform beyond a translation, opacity, another composition mode,
// a clip that is not made of rectangles, a translucent colour, a target other than a
// 32-bit image, font settings under which Qt corrects the gamma of glyphs, or a Qt that
// places glyphs otherwise (each font and scale is checked against Qt's own drawing at
// its first use). `rect_clip` says whether the painter's clip is rectangles only.
bool draw_cell_glyphs(QPainter& p, const QGlyphRun& run, QPointF at, const QColor& color,
                      bool rect_clip);

}  // namespace gui::qt
