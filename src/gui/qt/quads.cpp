// Boxes of one colour and quads with their borders, painted on the raster engine's fast
// paths where that gives the same pixels: fills on whole pixels, rounded boxes as convex
// shapes, and tall ones in bands of rows or as their ends and the rows between.
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <utility>

#include "gui/qt/painting.h"
#include "gui/qt/shape_bands.h"
#include "gui/qt/text_layout.h"

namespace gui::qt {

namespace {

using detail::to_qcolor;

bool uniform(const Corners<float>& r) {
  return r.top_left == r.top_right && r.top_left == r.bottom_right && r.top_left == r.bottom_left;
}

// Whether a rectangle lies on whole device pixels: antialiasing would change none of them.
bool on_whole_pixels(const QPainter& p, const QRectF& r) {
  if (p.transform().type() > QTransform::TxScale) return false;
  const QRectF d = p.transform().mapRect(r);
  auto whole = [](qreal v) { return v == std::floor(v); };
  return whole(d.left()) && whole(d.top()) && whole(d.right()) && whole(d.bottom());
}

}  // namespace

float largest_radius(const Corners<float>& r) {
  return std::max({r.top_left, r.top_right, r.bottom_right, r.bottom_left});
}

// A box of one colour. On whole pixels it is filled without antialiasing, which gives the
// same pixels and skips the raster engine's rasterizer (a translucent panel-sized fill
// takes two thirds of the time, bench/fill_bench.cpp); an opaque one there is a memory
// fill, which the pool never takes; anything else is blended in bands.
void fill_box(QPainter& p, const QRectF& r, const QColor& c) {
  const bool whole = p.testRenderHint(QPainter::Antialiasing) && on_whole_pixels(p, r);
  if (whole) p.setRenderHint(QPainter::Antialiasing, false);
  const bool antialiased = p.testRenderHint(QPainter::Antialiasing);
  if (whole && c.alpha() == 255)
    p.fillRect(r, c);
  else
    in_bands(
        p, r, [&](const QRectF& band) { p.fillRect(band, c); },
        antialiased ? kAntialiasedBandRows : kBandRows);
  if (whole) p.setRenderHint(QPainter::Antialiasing, true);
}

namespace {

// A plain or evenly rounded box of one colour, without a path: the rasterizer fills the
// convex shape of a rounded rectangle many times faster than a path of any shape.
// A tall one of an opaque colour with sides on whole pixels is its two ends, rounded
// boxes short of the thread pool's rows, and the box between them, blended in bands:
// where they overlap they paint the same colour, and none of their edges is
// antialiased inside another.
void fill_even_box(QPainter& p, const Bounds& b, float radius, const QColor& c) {
  if (radius <= 0) {
    fill_box(p, rect(b), c);
    return;
  }
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  const QRectF r = rect(b);
  const QTransform t = p.deviceTransform();
  const auto whole = [](qreal v) { return v == std::floor(v); };
  const bool in_parts = c.alpha() == 255 && t.type() <= QTransform::TxScale &&
                        r.height() * t.m22() >= kPoolRows && r.height() > 4 * radius &&
                        whole(r.left() * t.m11() + t.dx()) && whole(r.right() * t.m11() + t.dx());
  const auto rounded_box = [&](const QRectF& box) {
    in_clip_bands(p, box, radius, [&] { p.drawRoundedRect(box, radius, radius); });
  };
  if (!in_parts) {
    rounded_box(r);
    return;
  }
  rounded_box(QRectF(r.left(), r.top(), r.width(), 2 * radius));
  rounded_box(QRectF(r.left(), r.bottom() - 2 * radius, r.width(), 2 * radius));
  fill_box(p, QRectF(r.left(), r.top() + radius, r.width(), r.height() - 2 * radius), c);
}

// `over` drawn over the opaque `under`.
QColor composed(const QColor& over, const QColor& under) {
  const float a = static_cast<float>(over.alphaF());
  const auto mix = [a](float o, float u) { return o * a + u * (1 - a); };
  return QColor::fromRgbF(mix(over.redF(), under.redF()), mix(over.greenF(), under.greenF()),
                          mix(over.blueF(), under.blueF()));
}

// An opaque box with a border, square or evenly rounded with an even border: the border's
// colour over the background fills the box, then the background its inside. Two convex
// fills, where the border's ring is a path the rasterizer fills slowly; the pixels are
// the ring's, but for its outer edge's antialiasing, which no longer blends the box's
// colour in twice.
bool paint_opaque_bordered(QPainter& p, const Quad& q) {
  const auto& w = q.border_widths;
  const bool square = q.radii.top_left <= 0 && uniform(q.radii);
  const bool even = uniform(q.radii) && w.top == w.right && w.top == w.bottom && w.top == w.left;
  if (!q.background || q.background->a < 1 || !(square || even)) return false;
  const Bounds inner{
      {q.bounds.left() + w.left, q.bounds.top() + w.top},
      {q.bounds.size.width - w.left - w.right, q.bounds.size.height - w.top - w.bottom}};
  const QColor background = to_qcolor(*q.background);
  fill_even_box(p, q.bounds, q.radii.top_left, composed(to_qcolor(q.border_color), background));
  if (!inner.empty()) fill_even_box(p, inner, std::max(0.f, q.radii.top_left - w.top), background);
  return true;
}

// A quad's inside, within its borders, and the radii of its corners.
Bounds inner_bounds(const Quad& q) {
  const auto& w = q.border_widths;
  return {{q.bounds.left() + w.left, q.bounds.top() + w.top},
          {q.bounds.size.width - w.left - w.right, q.bounds.size.height - w.top - w.bottom}};
}

Corners<float> inner_radii(const Quad& q) {
  const auto& w = q.border_widths;
  auto shrink = [](float r, float a, float b) { return std::max(0.f, r - std::max(a, b)); };
  return {shrink(q.radii.top_left, w.top, w.left), shrink(q.radii.top_right, w.top, w.right),
          shrink(q.radii.bottom_right, w.bottom, w.right),
          shrink(q.radii.bottom_left, w.bottom, w.left)};
}

// The ring between an outline and the inside it holds: both under the odd-even rule,
// which fills what lies inside one of them only, without working out their difference.
QPainterPath ring_of(QPainterPath outline, const Bounds& inside, const Corners<float>& radii) {
  if (inside.empty()) return outline;
  outline.addPath(rounded(inside, radii));
  outline.setFillRule(Qt::OddEvenFill);
  return outline;
}

// A quad as the rasterizer fills shapes: its background's outline, then its border's ring.
void paint_quad_shapes(QPainter& p, const Quad& q, bool border) {
  if (q.background && !border && uniform(q.radii)) {
    p.setPen(Qt::NoPen);
    p.setBrush(to_qcolor(*q.background));
    p.drawRoundedRect(rect(q.bounds), q.radii.top_left, q.radii.top_left);
    return;
  }
  QPainterPath outer = rounded(q.bounds, q.radii);
  if (q.background) p.fillPath(outer, to_qcolor(*q.background));
  if (!border) return;
  p.fillPath(ring_of(std::move(outer), inner_bounds(q), inner_radii(q)), to_qcolor(q.border_color));
}

// The shapes in bands short of the pool.
void paint_quad_paths(QPainter& p, const Quad& q, bool border) {
  in_clip_bands(p, rect(q.bounds), largest_radius(q.radii),
                [&] { paint_quad_shapes(p, q, border); });
}

// A quad tall enough for the raster engine to split its rows across Qt's thread pool, as
// three stretches of rows cut on whole device rows: its two ends, short of the pool, filled
// as the shapes of their rows (the quad's corners on one side, square on the other), and
// the rows between, where it is the same from row to row, filled as boxes (its background
// across, then its left and right borders), in bands. Each row is painted as the shapes
// paint it, in the same order; nothing is painted twice. False when its ends are too tall
// for that.
bool paint_quad_in_rows(QPainter& p, const Quad& q, bool border) {
  const QTransform t = p.deviceTransform();
  if (t.type() > QTransform::TxScale) return false;
  const qreal sy = t.m22(), dy = t.dy();
  const qreal top = q.bounds.top() * sy + dy, bottom = q.bounds.bottom() * sy + dy;
  if (bottom - top < kPoolRows) return false;
  const auto& r = q.radii;
  const Edges<float> w = border ? q.border_widths : Edges<float>{};
  const Corners<float> ir = border ? inner_radii(q) : Corners<float>{};
  const float head = std::max({r.top_left, r.top_right, w.top + ir.top_left, w.top + ir.top_right});
  const float foot = std::max(
      {r.bottom_left, r.bottom_right, w.bottom + ir.bottom_left, w.bottom + ir.bottom_right});
  const qreal cut_top = std::ceil(top + head * sy), cut_bottom = std::floor(bottom - foot * sy);
  if (cut_top - top >= kPoolRows || bottom - cut_bottom >= kPoolRows || cut_bottom <= cut_top)
    return false;
  const float y1 = float((cut_top - dy) / sy), y2 = float((cut_bottom - dy) / sy);
  const float x = q.bounds.left(), width = q.bounds.size.width;
  // The rows of an end: the outline's, and the inside's as far as it reaches into them.
  const auto paint_end = [&](float from, float to, Corners<float> outer, Corners<float> inner) {
    const QPainterPath outline = rounded({{x, from}, {width, to - from}}, outer);
    in_clip_bands(p, outline.boundingRect(), largest_radius(outer), [&] {
      if (q.background) p.fillPath(outline, to_qcolor(*q.background));
      if (!border) return;
      const float in_top = std::max(from, q.bounds.top() + w.top);
      const float in_bottom = std::min(to, q.bounds.bottom() - w.bottom);
      const Bounds inside{{x + w.left, in_top},
                          {width - w.left - w.right, std::max(0.f, in_bottom - in_top)}};
      p.fillPath(ring_of(outline, inside, inner), to_qcolor(q.border_color));
    });
  };
  paint_end(q.bounds.top(), y1, {r.top_left, r.top_right, 0, 0}, {ir.top_left, ir.top_right, 0, 0});
  paint_end(y2, q.bounds.bottom(), {0, 0, r.bottom_right, r.bottom_left},
            {0, 0, ir.bottom_right, ir.bottom_left});
  if (q.background) fill_box(p, QRectF(x, y1, width, y2 - y1), to_qcolor(*q.background));
  if (!border) return true;
  const QColor ring = to_qcolor(q.border_color);
  if (w.left + w.right >= width) {
    fill_box(p, QRectF(x, y1, width, y2 - y1), ring);
    return true;
  }
  if (w.left > 0) fill_box(p, QRectF(x, y1, w.left, y2 - y1), ring);
  if (w.right > 0) fill_box(p, QRectF(x + width - w.right, y1, w.right, y2 - y1), ring);
  return true;
}

// A square box with a border, on whole pixels: its ground across, then the border as up to
// four boxes (top and bottom across, the sides between them), which cover whole the pixels
// the ring's shape covers. No shape is filled, so none takes the clip bands that keep a
// shape's fill short of the thread pool, each a painter state saved and given back (a tab
// bar's rule below it took a dozen at each present over it).
bool paint_square_bordered(QPainter& p, const Quad& q) {
  if (largest_radius(q.radii) > 0) return false;
  const auto& w = q.border_widths;
  const QRectF box = rect(q.bounds);
  const QRectF inner(box.left() + w.left, box.top() + w.top, box.width() - w.left - w.right,
                     box.height() - w.top - w.bottom);
  if (inner.width() <= 0 || inner.height() <= 0 || !on_whole_pixels(p, box) ||
      !on_whole_pixels(p, inner))
    return false;
  if (q.background) fill_box(p, box, to_qcolor(*q.background));
  const QColor ring = to_qcolor(q.border_color);
  if (w.top > 0) fill_box(p, QRectF(box.left(), box.top(), box.width(), w.top), ring);
  if (w.bottom > 0) fill_box(p, QRectF(box.left(), inner.bottom(), box.width(), w.bottom), ring);
  if (w.left > 0) fill_box(p, QRectF(box.left(), inner.top(), w.left, inner.height()), ring);
  if (w.right > 0) fill_box(p, QRectF(inner.right(), inner.top(), w.right, inner.height()), ring);
  return true;
}

}  // namespace

void paint_quad(QPainter& p, const Quad& q) {
  const auto& w = q.border_widths;
  bool border =
      (w.top > 0 || w.right > 0 || w.bottom > 0 || w.left > 0) && !q.border_color.transparent();
  const bool even = q.background && !border && uniform(q.radii);
  // Opaque or square, an even box is filled short of the pool by `fill_even_box`.
  if (even && (q.background->a >= 1 || q.radii.top_left <= 0)) {
    fill_even_box(p, q.bounds, q.radii.top_left, to_qcolor(*q.background));
    return;
  }
  if (border && paint_opaque_bordered(p, q)) return;
  if (border && paint_square_bordered(p, q)) return;
  if (paint_quad_in_rows(p, q, border)) return;
  paint_quad_paths(p, q, border);
}

}  // namespace gui::qt
