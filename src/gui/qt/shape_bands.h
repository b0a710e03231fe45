// Fills and shapes painted in bands of rows short of Qt's thread pool, for the painter's
// files alone: every row is painted whole in one band, so the pixels are those of one paint.
#pragma once

#include <QPainter>
#include <QRectF>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace gui::qt {

// The spans (runs of pixels in a row) from which the raster engine hands a blend to Qt's
// thread pool: starting and awaiting the pool costs the process several times what the
// rows cost one thread (bench/fill_bench.cpp), so taller blends go in bands of kBandRows
// device rows, a span each, or of kAntialiasedBandRows where the rasterizer makes up to
// three spans a row (a part pixel at each side), from kAntialiasedPoolRows rows on.
constexpr int kPoolRows = 96;
constexpr int kBandRows = 64;
constexpr int kAntialiasedBandRows = 30;
constexpr int kAntialiasedPoolRows = kPoolRows / 3;

// Calls `fill` with bands of `r` no taller than `rows` device rows, cut on whole device
// rows so that no band's edge is antialiased; `r` whole under a scale that is not whole.
template <class Fill>
void in_bands(const QPainter& p, const QRectF& r, const Fill& fill, int rows = kBandRows) {
  const QTransform t = p.deviceTransform();
  const qreal scale = t.m22(), top = r.top() * scale + t.dy(), bottom = r.bottom() * scale + t.dy();
  const int pool = rows == kAntialiasedBandRows ? kAntialiasedPoolRows : kPoolRows;
  if (bottom - top < pool || t.type() > QTransform::TxScale || scale != std::floor(scale)) {
    fill(r);
    return;
  }
  for (qreal y = top; y < bottom;) {
    const qreal next = std::min(bottom, std::floor(y) + rows);
    fill(QRectF(r.left(), (y - t.dy()) / scale, r.width(), (next - y) / scale));
    y = next;
  }
}

// The rows of a band of an antialiased shape's fill under `in_clip_bands`: where its sides
// are straight, and where its rounded corners make a run of part pixels along each arc.
struct ShapeBands {
  int straight = kAntialiasedBandRows;
  int corner = 10;
  int spans = 3;  // a straight row's
};
// The rows of the shadow's rings, each a rounded box under a clip with a rounded hole: two
// runs a row with part pixels at both ends of each.
constexpr ShapeBands kRingBands{12, 6, 6};
// A path's rows: its sides may lean, a run of part pixels each.
constexpr ShapeBands kPathBands{8, 8, 6};

// Calls `paint` once per band of the device rows of `extent` under a clip of the band's
// whole rows and the painter's own, when one fill of the shape would make as many spans as
// the thread pool takes: every row is painted whole in one band, so the pixels are those of
// one paint. `corner`: the rows from each end its corners reach, in `extent`'s units.
template <class Paint>
void in_clip_bands(QPainter& p, const QRectF& extent, qreal corner, const Paint& paint,
                   ShapeBands bands = {}) {
  const QTransform t = p.deviceTransform();
  const QRectF d = t.mapRect(extent);
  const int top = int(std::floor(d.top())), bottom = int(std::ceil(d.bottom()));
  const int ends = std::clamp(int(std::ceil(corner * t.m22())) + 1, 0, (bottom - top) / 2);
  // Spans per straight row, and about two more per corner per row of its arc.
  const int spans = bands.spans * (bottom - top) + 8 * ends;
  if (spans < kPoolRows || t.type() > QTransform::TxScale) {
    paint();
    return;
  }
  const QTransform back = t.inverted();
  const qreal left = std::floor(d.left()) - 1, width = std::ceil(d.right()) + 1 - left;
  for (int y = top; y < bottom;) {
    const bool in_corner = y < top + ends || y >= bottom - ends;
    const int limit = y < top + ends ? top + ends : y >= bottom - ends ? bottom : bottom - ends;
    const int next = std::min(limit, y + (in_corner ? bands.corner : bands.straight));
    p.save();
    p.setClipRect(back.mapRect(QRectF(left, y, width, next - y)), Qt::IntersectClip);
    paint();
    p.restore();
    y = next;
  }
}

}  // namespace gui::qt
