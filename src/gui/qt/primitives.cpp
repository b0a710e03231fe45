// Paints each kind of primitive with QPainter, under the clips that cut it. In this file,
// in order:
// - boxes: rounded paths, fills on whole pixels and in bands of rows, bordered quads;
// - shadows, rasterised once per look and kept in a cache;
// - text: glyph runs painted straight, or rasterised once and blitted after that;
// - SVG icons (kept rasterised), images, rasters and paths;
// - clips, and which of them cut what a primitive paints.
#include <QImage>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QTextLayout>
#include <QTextLine>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <utility>

#include "gui/qt/cell_glyphs.h"
#include "gui/qt/painting.h"
#include "gui/qt/raster.h"
#include "gui/qt/text_layout.h"

namespace gui::qt {

Bounds unite(const std::optional<Bounds>& a, const Bounds& b) {
  if (!a) return b;
  const float x = std::min(a->left(), b.left()), y = std::min(a->top(), b.top());
  return Bounds{{x, y},
                {std::max(a->right(), b.right()) - x, std::max(a->bottom(), b.bottom()) - y}};
}

QRectF rect(const Bounds& b) {
  return QRectF(b.origin.x, b.origin.y, b.size.width, b.size.height);
}

Bounds bounds(const QRect& r) {
  return Bounds{{float(r.x()), float(r.y())}, {float(r.width()), float(r.height())}};
}

QPainterPath rounded(const Bounds& b, const Corners<float>& r) {
  QPainterPath p;
  QRectF q = rect(b);
  if (r.top_left <= 0 && r.top_right <= 0 && r.bottom_right <= 0 && r.bottom_left <= 0) {
    p.addRect(q);
    return p;
  }
  float tl = r.top_left, tr = r.top_right, br = r.bottom_right, bl = r.bottom_left;
  p.moveTo(q.left() + tl, q.top());
  p.lineTo(q.right() - tr, q.top());
  if (tr > 0) p.arcTo(q.right() - 2 * tr, q.top(), 2 * tr, 2 * tr, 90, -90);
  p.lineTo(q.right(), q.bottom() - br);
  if (br > 0) p.arcTo(q.right() - 2 * br, q.bottom() - 2 * br, 2 * br, 2 * br, 0, -90);
  p.lineTo(q.left() + bl, q.bottom());
  if (bl > 0) p.arcTo(q.left(), q.bottom() - 2 * bl, 2 * bl, 2 * bl, 270, -90);
  p.lineTo(q.left(), q.top() + tl);
  if (tl > 0) p.arcTo(q.left(), q.top(), 2 * tl, 2 * tl, 180, -90);
  p.closeSubpath();
  return p;
}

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

}  // namespace

ShadowRings shadow_rings(const ShadowPrim& s) {
  const auto& sh = s.shadow;
  const Bounds b = s.bounds.offset(sh.offset).inset(-sh.spread_radius);
  ShadowRings out;
  if (b.empty()) return out;
  const int steps = std::max(1, static_cast<int>(std::ceil(sh.blur_radius / 2)));
  QColor c = detail::to_qcolor(sh.color);
  c.setAlphaF(static_cast<float>(c.alphaF()) / static_cast<float>(steps + 1));
  // The shadow shows only outside the box itself.
  out.outside.addRect(rect(b.inset(-sh.blur_radius - 2)));
  out.outside = out.outside.subtracted(rounded(s.bounds, s.radii));
  for (int i = steps; i >= 1; --i) {
    const float grow = sh.blur_radius * static_cast<float>(i) / static_cast<float>(steps) / 2;
    const Corners<float> r{s.radii.top_left + grow, s.radii.top_right + grow,
                           s.radii.bottom_right + grow, s.radii.bottom_left + grow};
    out.rings.emplace_back(rounded(b.inset(-grow), r), c);
  }
  out.rings.emplace_back(rounded(b, s.radii), c);
  return out;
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

float largest(const Corners<float>& r) {
  return std::max({r.top_left, r.top_right, r.bottom_right, r.bottom_left});
}

// The shapes in bands short of the pool.
void paint_quad_paths(QPainter& p, const Quad& q, bool border) {
  in_clip_bands(p, rect(q.bounds), largest(q.radii), [&] { paint_quad_shapes(p, q, border); });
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
    in_clip_bands(p, outline.boundingRect(), largest(outer), [&] {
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
  if (largest(q.radii) > 0) return false;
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

// A soft shadow drawn as its rings, in bands short of the pool.
void paint_shadow_rings(QPainter& p, const ShadowPrim& s) {
  const ShadowRings rings = shadow_rings(s);
  if (rings.rings.empty()) return;
  const auto& sh = s.shadow;
  const Bounds b = s.bounds.offset(sh.offset).inset(-sh.spread_radius);
  p.save();
  p.setClipPath(rings.outside, Qt::IntersectClip);
  const Bounds reach = b.inset(-sh.blur_radius / 2);
  const float corner = largest(s.radii) + sh.blur_radius / 2;
  const auto fill = [&] {
    for (const auto& [ring, colour] : rings.rings) p.fillPath(ring, colour);
  };
  in_clip_bands(p, rect(reach), corner, fill, kRingBands);
  p.restore();
}

// Blurs at least this wide are drawn from the cache: a ring per two pixels of blur, each a
// large antialiased fill under a path clip, costs a popup's shadow milliseconds a frame.
constexpr float kCachedBlur = 8;

}  // namespace

LruCache<QImage>& shadow_cache() {
  static LruCache<QImage> cache(kShadowBudget);
  return cache;
}

namespace {

std::string shadow_key(const ShadowPrim& s, qreal dpr, QColor c) {
  const auto& sh = s.shadow;
  char key[320];
  std::snprintf(key, sizeof key,
                "%.3f|%.2f,%.2f,%.2f,%.2f|%.2f,%.2f,%.2f,%.2f|%.2f,%.2f,%.2f,%.2f|%u", dpr,
                s.bounds.origin.x, s.bounds.origin.y, s.bounds.size.width, s.bounds.size.height,
                s.radii.top_left, s.radii.top_right, s.radii.bottom_right, s.radii.bottom_left,
                sh.offset.x, sh.offset.y, sh.blur_radius, sh.spread_radius, c.rgba());
  return key;
}

// The pixels of a shadow's image, at `dpr`, that the box casting it holds well inside its
// rounded corners: the shadow is drawn only outside the box, so they are clear.
QRect shadow_hole(const ShadowPrim& local, qreal dpr) {
  const auto& r = local.radii;
  const float corner = std::max({r.top_left, r.top_right, r.bottom_right, r.bottom_left});
  // A rounded corner's arc keeps within 0.3 of its radius of the box's sides, diagonally.
  const Bounds inside = local.bounds.inset(0.3f * corner + 1);
  if (inside.empty()) return {};
  const int left = int(std::ceil(inside.left() * dpr)), top = int(std::ceil(inside.top() * dpr));
  const int right = int(std::floor(inside.right() * dpr));
  const int bottom = int(std::floor(inside.bottom() * dpr));
  return right > left && bottom > top ? QRect(left, top, right - left, bottom - top) : QRect();
}

// The rows (or columns) of a shadow's image that are alike, in device pixels: those between
// the reach of the corners of its rings and of the box that cuts it out, with a pixel to
// spare at either end for antialiasing. `near` and `far` are the box's sides on that axis,
// `moved` the shadow's offset along it, the radii those of the corners at either end.
Stretch alike(float near, float far, float moved, float spread, float near_radius, float far_radius,
              qreal dpr) {
  const float from = std::max(near + moved - spread, near) + near_radius;
  const float to = std::min(far + moved + spread, far) - far_radius;
  const int first = int(std::ceil(from * dpr)) + 1;
  const int end = int(std::floor(to * dpr)) - 1;
  return end - first >= 2 ? Stretch{first, end - first} : Stretch{};
}

// Wide shadows are rasterised once per shape into an image placed on whole pixels, then
// drawn as that image on every frame that shows them. Along a side longer than its corners
// need, the shadow is the same from row to row (or column to column): the image kept has
// that stretch cut to one pixel, drawn out again as it is drawn, so that a box that changes
// its size from frame to frame (a menu whose rows come and go) is drawn from one image.
void paint_shadow(QPainter& p, const ShadowPrim& s) {
  const auto& sh = s.shadow;
  if (sh.blur_radius < kCachedBlur) {
    paint_shadow_rings(p, s);
    return;
  }
  Bounds b = s.bounds.offset(sh.offset).inset(-sh.spread_radius);
  if (b.empty()) return;
  const Bounds area = b.inset(-sh.blur_radius - 2);
  const Point origin{std::floor(area.origin.x), std::floor(area.origin.y)};
  ShadowPrim local = s;
  local.bounds.origin = s.bounds.origin - origin;
  const qreal dpr = p.device()->devicePixelRatioF();
  Stretch rows, columns;
  if (dpr == std::floor(dpr)) {
    const Bounds& box = local.bounds;
    const auto& r = local.radii;
    rows = alike(box.top(), box.bottom(), sh.offset.y, sh.spread_radius,
                 std::max(r.top_left, r.top_right), std::max(r.bottom_left, r.bottom_right), dpr);
    columns =
        alike(box.left(), box.right(), sh.offset.x, sh.spread_radius,
              std::max(r.top_left, r.bottom_left), std::max(r.top_right, r.bottom_right), dpr);
  }
  ShadowPrim kept = local;  // with its stretches cut to a pixel
  kept.bounds.size.width -= float(columns.count - 1) / float(dpr);
  kept.bounds.size.height -= float(rows.count - 1) / float(dpr);
  const QColor c = to_qcolor(sh.color);
  const std::string key = shadow_key(kept, dpr, c);
  auto& cache = shadow_cache();
  const QImage* painted = cache.get(key);
  if (!painted) {
    const int w =
        static_cast<int>(std::ceil((area.right() - origin.x) * dpr)) - (columns.count - 1);
    const int h = static_cast<int>(std::ceil((area.bottom() - origin.y) * dpr)) - (rows.count - 1);
    QImage img(std::max(1, w), std::max(1, h), QImage::Format_ARGB32_Premultiplied);
    if (img.isNull()) throw std::bad_alloc();  // no room: the frame is not drawn
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    {
      QPainter ip(&img);
      ip.setRenderHint(QPainter::Antialiasing);
      paint_shadow_rings(ip, kept);
    }
    const size_t bytes = static_cast<size_t>(img.sizeInBytes());
    painted = &cache.put(key, std::move(img), bytes);
  }
  const QPointF at(origin.x, origin.y);
  if (rows.count > 1 || columns.count > 1)
    draw_stretched_around(p, at, *painted, shadow_hole(local, dpr), rows, columns);
  else
    draw_around(p, at, *painted, shadow_hole(local, dpr));
}

// A glyph run without the decorations Qt would draw with it. A font run may span
// several formats and carries the underline of any of them; each format's own
// underline and strikethrough are drawn from its paint run instead.
QGlyphRun plain_glyphs(QGlyphRun run) {
  run.setUnderline(false);
  run.setOverline(false);
  run.setStrikeOut(false);
  return run;
}

// The glyphs of a one-row layout of simple text split by format in one pass: each glyph
// belongs to the format holding the UTF-16 position at its x. Asking the layout for the
// glyphs and x of every format instead costs the row's length each time.
std::optional<std::vector<detail::PaintRun>> simple_paint_runs(const detail::PlatformLayout& pl) {
  if (pl.unit_x.empty() || pl.layout->lineCount() != 1) return std::nullopt;
  QTextLine line = pl.layout->lineAt(0);
  const auto& x = pl.unit_x;
  std::vector<detail::PaintRun> out;
  std::vector<int> starts;
  for (const auto& f : pl.formats) {
    int last = static_cast<int>(x.size()) - 1;
    int s = std::clamp(f.start, 0, last);
    int e = std::clamp(f.start + f.length, s, last);
    detail::PaintRun base;
    base.color = f.format.foreground().color();
    if (f.format.background().style() != Qt::NoBrush)
      base.background = f.format.background().color();
    base.extent = QRectF(x[s], line.y(), std::max(0.f, x[e] - x[s]), line.height());
    if (f.format.underlineStyle() != QTextCharFormat::NoUnderline) {
      base.underline = f.format.underlineColor();
      base.wavy = f.format.underlineStyle() == QTextCharFormat::WaveUnderline;
    }
    base.strike = f.format.fontStrikeOut();
    out.push_back(std::move(base));
    starts.push_back(s);
  }
  // Per format, the glyphs of each font run that fall in it.
  std::vector<detail::PaintRun> pieces;
  for (const QGlyphRun& run : line.glyphRuns()) {
    auto indexes = run.glyphIndexes();
    auto positions = run.positions();
    std::vector<std::pair<QList<quint32>, QList<QPointF>>> by_format(out.size());
    for (qsizetype g = 0; g < indexes.size(); ++g) {
      auto unit =
          std::lower_bound(x.begin(), x.end(), static_cast<float>(positions[g].x())) - x.begin();
      auto f = std::upper_bound(starts.begin(), starts.end(), static_cast<int>(unit)) -
               starts.begin() - 1;
      if (f < 0) continue;
      by_format[f].first.push_back(indexes[g]);
      by_format[f].second.push_back(positions[g]);
    }
    for (std::size_t f = 0; f < out.size(); ++f) {
      if (by_format[f].first.isEmpty()) continue;
      detail::PaintRun piece;
      piece.color = out[f].color;
      piece.extent = out[f].extent;
      piece.glyphs = plain_glyphs(run);
      piece.glyphs.setGlyphIndexes(by_format[f].first);
      piece.glyphs.setPositions(by_format[f].second);
      pieces.push_back(std::move(piece));
    }
  }
  // Backgrounds and underlines of every format first, then the glyphs.
  out.insert(out.end(), std::make_move_iterator(pieces.begin()),
             std::make_move_iterator(pieces.end()));
  return out;
}

const std::vector<detail::PaintRun>& paint_runs(const detail::PlatformLayout& pl) {
  if (pl.paint_runs) return *pl.paint_runs;
  if (auto simple = simple_paint_runs(pl)) {
    pl.paint_runs = std::move(*simple);
    return *pl.paint_runs;
  }
  std::vector<detail::PaintRun> out;
  auto* layout = pl.layout.get();
  for (int i = 0; i < layout->lineCount(); ++i) {
    QTextLine line = layout->lineAt(i);
    int ls = line.textStart(), le = ls + line.textLength();
    for (auto& f : pl.formats) {
      int s = std::max(ls, f.start), e = std::min(le, f.start + f.length);
      if (e <= s) continue;
      detail::PaintRun base;
      base.line = i;
      base.color = f.format.foreground().color();
      if (f.format.background().style() != Qt::NoBrush)
        base.background = f.format.background().color();
      float x1 = static_cast<float>(line.cursorToX(s)), x2 = static_cast<float>(line.cursorToX(e));
      base.extent = QRectF(std::min(x1, x2), line.y(), std::fabs(x2 - x1), line.height());
      if (f.format.underlineStyle() != QTextCharFormat::NoUnderline) {
        base.underline = f.format.underlineColor();
        base.wavy = f.format.underlineStyle() == QTextCharFormat::WaveUnderline;
      }
      base.strike = f.format.fontStrikeOut();
      auto runs = layout->glyphRuns(s, e - s);
      if (runs.isEmpty()) {
        out.push_back(base);
        continue;
      }
      for (auto& r : runs) {
        auto piece = base;
        piece.glyphs = plain_glyphs(r);
        out.push_back(std::move(piece));
      }
    }
  }
  pl.paint_runs = std::move(out);
  return *pl.paint_runs;
}

void paint_runs_at(QPainter& p, const detail::PlatformLayout& pl, Point origin, float line_height);
void paint_grid_text(QPainter& p, const detail::PlatformLayout& pl, Point origin, float line_height,
                     const QRect* clip);

// The margin around a layout's raster, for glyphs that reach past their advances.
constexpr int kRasterPad = 4;

// Where a raster drawn at `at` lands: the painter puts an unscaled image on whole
// device pixels.
QPoint raster_corner(const QPainter& p, QPointF at) {
  const QPointF device = p.transform().map(at);
  return QPoint(static_cast<int>(std::floor(device.x() + 0.5)),
                static_cast<int>(std::floor(device.y() + 0.5)));
}

// Text drawn straight, placed as its raster would be: on the whole pixel the raster's
// corner lands on, so that a later blit of the raster shows the same glyphs in the same
// places. Only where that holds: no scaling, no group opacity to keep.
bool paint_text_straight(QPainter& p, const detail::PlatformLayout& pl, const TextPrim& t) {
  if (p.device()->devicePixelRatioF() != 1 || p.opacity() < 1 ||
      p.transform().type() > QTransform::TxTranslate)
    return false;
  const QTransform saved = p.transform();
  const QPoint corner = raster_corner(p, {t.origin.x - kRasterPad, t.origin.y - kRasterPad});
  p.setTransform(QTransform::fromTranslate(corner.x(), corner.y()));
  const float pad = static_cast<float>(kRasterPad);
  paint_runs_at(p, pl, {pad, pad}, t.line_height);
  p.setTransform(saved);
  return true;
}

void rasterise(const detail::PlatformLayout& pl, const TextPrim& t, qreal ratio) {
  float width = t.line ? t.line->shaped_width() : t.wrapped->width;
  int rows = std::max(1, pl.layout->lineCount());
  QSize size(static_cast<int>(std::ceil((width + 2 * kRasterPad) * ratio)),
             static_cast<int>(std::ceil((t.line_height * rows + 2 * kRasterPad) * ratio)));
  QImage img(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  if (img.isNull()) throw std::bad_alloc();  // no room: the frame is not drawn
  img.fill(Qt::transparent);
  img.setDevicePixelRatio(ratio);
  {
    QPainter ip(&img);
    ip.setRenderHint(QPainter::TextAntialiasing);
    const float pad = static_cast<float>(kRasterPad);
    paint_runs_at(ip, pl, {pad, pad}, t.line_height);
  }
  pl.raster = std::move(img);
  pl.raster_line_height = t.line_height;
  pl.raster_ratio = ratio;
}

// A layout painted again is blitted from a raster made once: a frame that draws the same
// lines again costs a copy per line. Its first paint draws the glyphs straight, so text
// shown once (a new line, a typed one, the first frame) costs no image; so does a paint of
// a part of it (a caret's rectangle), which would raster the whole line for a few pixels.
void paint_text(QPainter& p, const TextPrim& t, const QRect* clip, bool part) {
  const detail::PlatformLayout* pl = t.line      ? t.line->platform.get()
                                     : t.wrapped ? t.wrapped->platform.get()
                                                 : nullptr;
  if (!pl) return;
  if (!pl->layout) return paint_grid_text(p, *pl, t.origin, t.line_height, clip);
  qreal ratio = p.device()->devicePixelRatioF();
  if (pl->raster_line_height != t.line_height || pl->raster_ratio != ratio) {
    if (part && paint_text_straight(p, *pl, t)) return;
    if (!pl->painted) {
      pl->painted = true;
      if (paint_text_straight(p, *pl, t)) return;
    }
    rasterise(*pl, t, ratio);
  }
  p.drawImage(QPointF(t.origin.x - kRasterPad, t.origin.y - kRasterPad), pl->raster);
}

// One run's background, glyphs, underline and strikethrough, its box placed and its
// glyphs drawn from `at`. Glyphs set on cells are blended by hand where that looks the
// same (`clip`: the device pixels of the painter's clip when it is one rectangle).
void paint_run(QPainter& p, const detail::PaintRun& r, QPointF at, QRectF box, float baseline,
               float ascent, bool on_cells = false, const QRect* clip = nullptr) {
  if (r.background) p.fillRect(box, *r.background);
  const bool as_images = on_cells && draw_cell_glyphs(p, r.glyphs, at, r.color, clip);
  if (!as_images && !r.glyphs.glyphIndexes().isEmpty()) {
    p.setPen(r.color);
    p.drawGlyphRun(at, r.glyphs);
  }
  if (r.underline) {
    QPen pen(*r.underline, 1);
    p.setPen(pen);
    float y = baseline + 2;
    if (r.wavy) {
      QPainterPath wave;
      wave.moveTo(box.left(), y);
      for (float x = static_cast<float>(box.left()); x < box.right(); x += 2) {
        wave.lineTo(x + 2, y + ((static_cast<int>((x - box.left()) / 2) % 2) ? -1.5f : 1.5f));
      }
      p.strokePath(wave, pen);
    } else {
      p.drawLine(QPointF(box.left(), y), QPointF(box.right(), y));
    }
  }
  if (r.strike) {
    p.setPen(QPen(r.color, 1));
    float y = baseline - ascent * 0.3f;
    p.drawLine(QPointF(box.left(), y), QPointF(box.right(), y));
  }
}

void paint_runs_at(QPainter& p, const detail::PlatformLayout& pl, Point origin, float line_height) {
  auto* layout = pl.layout.get();
  for (auto& r : paint_runs(pl)) {
    QTextLine line = layout->lineAt(r.line);
    // Each row sits centred in its row height.
    float dy = origin.y + line_height * static_cast<float>(r.line) +
               (line_height - static_cast<float>(line.height())) / 2 - static_cast<float>(line.y());
    QPointF at(origin.x, dy);
    QRectF box = r.extent.translated(at);
    paint_run(p, r, at, box, static_cast<float>(box.top() + line.ascent()),
              static_cast<float>(line.ascent()));
  }
}

// Text set on a cell grid changes as often as it is drawn: straight into the target.
void paint_grid_text(QPainter& p, const detail::PlatformLayout& pl, Point origin, float line_height,
                     const QRect* clip) {
  QPointF at(origin.x, origin.y + (line_height - pl.grid_height) / 2);
  for (auto& r : *pl.paint_runs) {
    QRectF box = r.extent.translated(at);
    paint_run(p, r, at, box, static_cast<float>(box.top() + pl.grid_ascent), pl.grid_ascent, true,
              clip);
  }
}

}  // namespace

// Painted icons by document, pixel size and colour.
LruCache<QImage>& svg_cache() {
  static LruCache<QImage> cache(kSvgRasterBudget);
  return cache;
}

namespace {

void paint_svg(QPainter& p, const SvgPrim& s) {
  qreal dpr = p.device()->devicePixelRatioF();
  int w = std::max(1, static_cast<int>(std::lround(s.bounds.size.width * dpr)));
  int h = std::max(1, static_cast<int>(std::lround(s.bounds.size.height * dpr)));
  QColor c = to_qcolor(s.color);
  std::string key = s.cache_key + "|" + std::to_string(w) + "x" + std::to_string(h) + "|" +
                    std::to_string(c.rgba());
  auto& cache = svg_cache();
  const QImage* painted = cache.get(key);
  if (!painted) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    if (img.isNull()) throw std::bad_alloc();  // no room: the frame is not drawn
    img.fill(Qt::transparent);
    QSvgRenderer renderer(QByteArray(s.bytes->data(), static_cast<int>(s.bytes->size())));
    {
      QPainter ip(&img);
      renderer.render(&ip, QRectF(0, 0, w, h));
      ip.setCompositionMode(QPainter::CompositionMode_SourceIn);
      ip.fillRect(QRectF(0, 0, w, h), c);
    }
    img.setDevicePixelRatio(dpr);
    size_t bytes = static_cast<size_t>(img.sizeInBytes());
    painted = &cache.put(key, std::move(img), bytes);
  }
  // Most icons stand upright at their size: no painter state to keep and give back.
  if (s.rotation == 0 && s.scale == 1) {
    p.drawImage(rect(s.bounds), *painted);
    return;
  }
  p.save();
  // Sampled between pixels: the nearest pixel of a small icon turned scatters its strokes.
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPointF centre(s.bounds.center().x, s.bounds.center().y);
  p.translate(centre);
  if (s.rotation != 0) p.rotate(s.rotation * 180.0 / M_PI);
  if (s.scale != 1) p.scale(s.scale, s.scale);
  p.translate(-centre);
  p.drawImage(rect(s.bounds), *painted);
  p.restore();
}

void paint_image(QPainter& p, const ImagePrim& i) {
  if (!i.image || i.image->width <= 0) return;
  QImage img(i.image->rgba.data(), i.image->width, i.image->height, i.image->width * 4,
             QImage::Format_RGBA8888);
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  in_clip_bands(p, rect(i.bounds), 0, [&] { p.drawImage(rect(i.bounds), img); });
  p.restore();
}

// One picture pixel per device pixel: the raster engine blends the rows as they are,
// without a transform or a format conversion (at a ratio of 1 or 2; other ratios take
// its nearest-pixel path, still without copying the picture).
void paint_raster(QPainter& p, const RasterPrim& r) {
  if (!r.raster) return;
  const QImage& source = r.raster->platform().image;
  const QPointF at(r.bounds.origin.x, r.bounds.origin.y);
  const qreal dpr = p.device()->devicePixelRatioF();
  if (dpr == 1) {
    p.drawImage(at, source);
    return;
  }
  p.drawImage(QRectF(at, QSizeF(source.width() / dpr, source.height() / dpr)), source);
}

void paint_path(QPainter& p, const PathPrim& path) {
  QPainterPath qp;
  for (auto& op : path.path.ops) {
    switch (op.kind) {
      case Path::Op::Move:
        qp.moveTo(op.p.x, op.p.y);
        break;
      case Path::Op::Line:
        qp.lineTo(op.p.x, op.p.y);
        break;
      case Path::Op::Cubic:
        qp.cubicTo(op.c1.x, op.c1.y, op.c2.x, op.c2.y, op.p.x, op.p.y);
        break;
      case Path::Op::Close:
        qp.closeSubpath();
        break;
    }
  }
  const QRectF extent = qp.boundingRect().adjusted(-path.stroke_width, -path.stroke_width,
                                                   path.stroke_width, path.stroke_width);
  in_clip_bands(
      p, extent, 0,
      [&] {
        if (path.stroke_width > 0) {
          p.strokePath(qp, QPen(to_qcolor(path.color), path.stroke_width));
        } else {
          p.fillPath(qp, to_qcolor(path.color));
        }
      },
      kPathBands);
}

}  // namespace

bool rounded_corners(const Corners<float>& r) {
  return r.top_left > 0 || r.top_right > 0 || r.bottom_right > 0 || r.bottom_left > 0;
}

bool clip_cuts(const ClipNode& clip, const Bounds& painted) {
  if (!rounded_corners(clip.radii)) return true;
  const Bounds& b = clip.bounds;
  if (painted.left() < b.left() + 1 || painted.top() < b.top() + 1 ||
      painted.right() > b.right() - 1 || painted.bottom() > b.bottom() - 1)
    return true;
  const Corners<float>& r = clip.radii;
  const auto square = [&](float x, float y, float radius) {
    return radius > 0 && !Bounds{{x, y}, {radius + 1, radius + 1}}.intersect(painted).empty();
  };
  return square(b.left(), b.top(), r.top_left) ||
         square(b.right() - r.top_right - 1, b.top(), r.top_right) ||
         square(b.right() - r.bottom_right - 1, b.bottom() - r.bottom_right - 1, r.bottom_right) ||
         square(b.left(), b.bottom() - r.bottom_left - 1, r.bottom_left);
}

// A clip where it stands in this frame: moved with the layer it was made in.
ClipNode placed(const Scene& scene, const ClipNode& clip) {
  ClipNode out = clip;
  if (clip.layer >= 0) out.bounds = clip.bounds.offset(layer_offset(scene, clip.layer));
  return out;
}

// The clips of a chain that cut what a primitive paints within `painted`, a bit each from
// the primitive's own clip out (a chain deeper than 64 keeps them all): rounded clips whose
// corners miss it are left out, so that text and icons inside a rounded card are painted
// under rectangles alone, on the raster engine's fast paths.
uint64_t clips_that_cut(const Scene& scene, int clip, const Bounds& painted, int stop) {
  uint64_t kept = 0;
  int depth = 0;
  for (int c = clip; c >= 0 && c != stop; c = scene.clips[c].parent, ++depth) {
    if (depth >= 64) return ~uint64_t{0};
    if (clip_cuts(placed(scene, scene.clips[c]), painted)) kept |= uint64_t{1} << depth;
  }
  return kept;
}

// The clip chain of a primitive, inside the repainted rectangle when there is one, less
// the clips `kept` leaves out (a bit each, from the primitive's own clip out), for a
// painter that moves what it paints by `moved` (the offset of the primitive's layers); the
// device pixels it lets through when it is one rectangle. A rectangle, not a region of
// several: the raster engine takes its fast fills and blits only under a rectangular clip.
std::optional<QRect> apply_clip(QPainter& p, const Scene& scene, int clip, const QRect* area,
                                uint64_t kept, Point moved) {
  p.setClipping(false);
  bool first = true;
  const QPaintDevice* device = p.device();
  std::optional<QRect> pixels = QRect(0, 0, device->width(), device->height());
  const Point back{-moved.x, -moved.y};
  if (area) {
    const QRect at = area->translated(static_cast<int>(back.x), static_cast<int>(back.y));
    p.setClipRect(at);
    pixels = *pixels & device_pixels(p, at);
    first = false;
  }
  std::vector<int> chain;
  int depth = 0;
  for (int c = clip; c >= 0; c = scene.clips[c].parent, ++depth)
    if (depth >= 64 || (kept >> depth) & 1) chain.push_back(c);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    ClipNode n = placed(scene, scene.clips[*it]);
    n.bounds = n.bounds.offset(back);
    auto op = first ? Qt::ReplaceClip : Qt::IntersectClip;
    if (rounded_corners(n.radii)) {
      p.setClipPath(rounded(n.bounds, n.radii), op);
      pixels.reset();
    } else {
      p.setClipRect(rect(n.bounds), op);
      if (pixels) pixels = *pixels & device_pixels(p, rect(n.bounds));
    }
    first = false;
  }
  return pixels;
}

void paint_primitive(QPainter& p, const Primitive& prim, const QRect* clip, bool part) {
  std::visit(
      [&](auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Quad>) paint_quad(p, v);
        if constexpr (std::is_same_v<T, ShadowPrim>) paint_shadow(p, v);
        if constexpr (std::is_same_v<T, TextPrim>) paint_text(p, v, clip, part);
        if constexpr (std::is_same_v<T, SvgPrim>) paint_svg(p, v);
        if constexpr (std::is_same_v<T, ImagePrim>) paint_image(p, v);
        if constexpr (std::is_same_v<T, PathPrim>) paint_path(p, v);
        if constexpr (std::is_same_v<T, RasterPrim>) paint_raster(p, v);
      },
      prim.kind);
}

}  // namespace gui::qt
