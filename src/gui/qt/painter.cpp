// Paints a frame's scene with QPainter into the window's backing store. In this file, in
// order:
// - boxes: rounded paths, fills on whole pixels and in bands of rows, bordered quads;
// - shadows, rasterised once per look and kept in a cache;
// - text: glyph runs painted straight, or rasterised once and blitted after that;
// - SVG icons (kept rasterised), images, rasters and paths;
// - clips, and which of them cut what a primitive paints;
// - layer images kept from frame to frame, and `ScenePainter`, which walks the scene;
// - `paint_scene`: each damaged rectangle from its topmost opaque cover, and the bands
//   used when the toolkit's thread pool is avoided;
// - `draw_around` and the SVG cache's figures and budget.
#include "gui/qt/painter.h"

#include <QImage>
#include <QPainterPath>
#include <QRegion>
#include <QSvgRenderer>
#include <QTextLayout>
#include <QTextLine>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <unordered_map>
#include <utility>

#include "gui/lru_cache.h"
#include "gui/qt/cell_glyphs.h"
#include "gui/qt/raster.h"
#include "gui/qt/text_layout.h"

namespace gui::qt {

namespace {

using detail::to_qcolor;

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

std::atomic<bool> g_shape_bands{true};

// Calls `fill` with bands of `r` no taller than `rows` device rows, cut on whole device
// rows so that no band's edge is antialiased; `r` whole under a scale that is not whole.
template <class Fill>
void in_bands(const QPainter& p, const QRectF& r, const Fill& fill, int rows = kBandRows) {
  const QTransform t = p.deviceTransform();
  const qreal scale = t.m22(), top = r.top() * scale + t.dy(), bottom = r.bottom() * scale + t.dy();
  const bool antialiased = rows == kAntialiasedBandRows && g_shape_bands.load();
  const int pool = antialiased ? kAntialiasedPoolRows : kPoolRows;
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
  if (spans < kPoolRows || t.type() > QTransform::TxScale ||
      !g_shape_bands.load(std::memory_order_relaxed)) {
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
  if (paint_quad_in_rows(p, q, border)) return;
  paint_quad_paths(p, q, border);
}

// A soft shadow drawn as rings of falling alpha around the spread box.
void paint_shadow_rings(QPainter& p, const ShadowPrim& s) {
  const auto& sh = s.shadow;
  Bounds b = s.bounds.offset(sh.offset).inset(-sh.spread_radius);
  if (b.empty()) return;
  int steps = std::max(1, static_cast<int>(std::ceil(sh.blur_radius / 2)));
  QColor c = to_qcolor(sh.color);
  float base_alpha = static_cast<float>(c.alphaF());
  p.save();
  // The shadow shows only outside the box itself.
  QPainterPath outside;
  outside.addRect(rect(b.inset(-sh.blur_radius - 2)));
  outside = outside.subtracted(rounded(s.bounds, s.radii));
  p.setClipPath(outside, Qt::IntersectClip);
  const Bounds reach = b.inset(-sh.blur_radius / 2);
  const float corner = largest(s.radii) + sh.blur_radius / 2;
  const auto rings = [&] {
    for (int i = steps; i >= 1; --i) {
      float grow = sh.blur_radius * static_cast<float>(i) / static_cast<float>(steps) / 2;
      Corners<float> r{s.radii.top_left + grow, s.radii.top_right + grow,
                       s.radii.bottom_right + grow, s.radii.bottom_left + grow};
      QColor layer = c;
      layer.setAlphaF(base_alpha / static_cast<float>(steps + 1));
      p.fillPath(rounded(b.inset(-grow), r), layer);
    }
    QColor core = c;
    core.setAlphaF(base_alpha / static_cast<float>(steps + 1));
    p.fillPath(rounded(b, s.radii), core);
  };
  in_clip_bands(p, rect(reach), corner, rings, kRingBands);
  p.restore();
}

// Blurs at least this wide are drawn from the cache: a ring per two pixels of blur, each a
// large antialiased fill under a path clip, costs a popup's shadow milliseconds a frame.
constexpr float kCachedBlur = 8;
// A few popups' shadows; at rest, the last one or two.
constexpr size_t kShadowBudget = size_t{4} << 20;
constexpr size_t kRestingShadowBytes = size_t{1} << 20;

LruCache<QImage>& shadow_cache() {
  static LruCache<QImage> cache(kShadowBudget);
  return cache;
}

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

std::atomic<bool> g_shadow_stretches{true};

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
  if (dpr == std::floor(dpr) && g_shadow_stretches.load(std::memory_order_relaxed)) {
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

// Painted icons by document, pixel size and colour.
LruCache<QImage>& svg_cache() {
  static LruCache<QImage> cache(kSvgRasterBudget);
  return cache;
}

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

bool rounded_corners(const Corners<float>& r) {
  return r.top_left > 0 || r.top_right > 0 || r.bottom_right > 0 || r.bottom_left > 0;
}

}  // namespace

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

namespace {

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
uint64_t clips_that_cut(const Scene& scene, int clip, const Bounds& painted, int stop = -1) {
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

// The layers that need an image, from the outermost in: a fully opaque layer paints
// the same drawn straight into its parent.
std::vector<int> layer_chain(const Scene& scene, int layer, int root = -1) {
  std::vector<int> chain;
  for (int l = layer; l >= 0 && l != root; l = scene.layers[l].parent)
    if (!scene.layers[l].opaque()) chain.push_back(l);
  std::reverse(chain.begin(), chain.end());
  return chain;
}

// Layer images kept from one frame for the next: an image of a few megabytes made
// afresh pays for every page of it. A layer takes any kept image that holds its area
// without wasting most of it, and a new image has room to spare, since an animated
// layer changes its size a little from frame to frame (a panel rising into place).
class LayerImages {
 public:
  // An image of at least `size`, made at most `limit` (the window) when it is new.
  std::unique_ptr<QImage> take(QSize size, QSize limit,
                               QImage::Format format = QImage::Format_ARGB32_Premultiplied) {
    auto best = free_.end();
    for (auto it = free_.begin(); it != free_.end(); ++it) {
      const QSize have = (*it)->size();
      if ((*it)->format() != format) continue;
      if (have.width() < size.width() || have.height() < size.height()) continue;
      if (area(have) > 2 * area(size)) continue;
      if (best == free_.end() || area(have) < area((*best)->size())) best = it;
    }
    if (best != free_.end()) {
      std::unique_ptr<QImage> image = std::move(*best);
      free_.erase(best);
      bytes_ -= size_t(image->sizeInBytes());
      return image;
    }
    const QSize roomy(std::max(size.width(), std::min(limit.width(), spare(size.width()))),
                      std::max(size.height(), std::min(limit.height(), spare(size.height()))));
    auto image = std::make_unique<QImage>(roomy, format);
    // The toolkit gives a null image where it found no room: the frame is not drawn,
    // rather than painted through rows that are not there.
    if (image->isNull()) throw std::bad_alloc();
    return image;
  }
  void give(std::unique_ptr<QImage> image) {
    bytes_ += size_t(image->sizeInBytes());
    free_.push_back(std::move(image));
    trim();
  }
  // Makes room beside `bytes` of pictures kept out of it for later frames (those of tabs
  // switched between): together they hold no more bytes than it would alone. Its own few
  // images stay, so that an overlay opened over kept pictures finds its images warm
  // rather than mapping fresh pages at each opening.
  void share(size_t bytes) {
    kept_bytes_ = bytes;
    trim();
  }
  void clear() {
    free_.clear();
    bytes_ = 0;
  }
  size_t bytes() const { return bytes_; }

 private:
  // A few images: what a fade or two at once needs, the window's size or less.
  static constexpr size_t kMostFree = 3;
  static constexpr size_t kBudget = size_t{24} << 20;
  static qint64 area(QSize s) { return qint64(s.width()) * s.height(); }
  static int spare(int side) { return side + side / 8 + 32; }
  void trim() {
    while ((bytes_ + kept_bytes_ > kBudget || free_.size() > kMostFree) && !free_.empty()) {
      bytes_ -= size_t(free_.front()->sizeInBytes());
      free_.erase(free_.begin());
    }
  }
  std::vector<std::unique_ptr<QImage>> free_;
  size_t bytes_ = 0;
  size_t kept_bytes_ = 0;
};

LayerImages& layer_images() {
  thread_local LayerImages images;
  return images;
}

// The picture of a fading layer, drawn once for the frame: the presents that fade and move
// the layer composite it, without painting what it holds again.
struct LayerPicture {
  uint64_t serial = 0;  // of the scene
  int layer = -1;
  size_t key = 0;  // of what the layer holds but its carets (layer_content_key)
  // Of what it holds with its carets' looks, and of how it was drawn: a later frame's
  // fading layer of the same place takes it as it stands (a tab switched back to, an
  // overlay opened again), wherever its slide has it, when `frame` holds what it shows.
  size_t place = 0;
  // The pixels it holds, where they stand with the layer at rest.
  QRect frame;
  // What the primitives it was drawn from hold by address, kept so that no other object
  // takes an address its key holds.
  std::vector<std::shared_ptr<const void>> held;
  std::unique_ptr<QImage> image;  // from the kept images; its corner holds the picture
  QSize used;
  Bounds bounds;   // where the picture stood, in window coordinates
  Point drawn_at;  // the layer's offset then
  // Where its carets stand in it, in paint order; none for one hidden.
  std::vector<std::optional<Bounds>> carets;
  // Per band of kInkRows rows of it, the pixels that hold what is not clear: most of a
  // layer's picture is (the text of an editor), and a blend of clear pixels costs as much.
  std::vector<QRect> ink;
};

constexpr int kInkRows = 8;
// What one blend of a part of a picture costs besides its pixels, in pixels blended
// (BM_RootTabSwitchPresents: 4,096 and 16,384 measure alike, and one blend per band more).
constexpr qint64 kBlendCost = 4096;

// Pixels looked at together for ink: most of a picture's rows are clear for long stretches
// (between lines of text, right of them), which a check of a few pixels at once crosses fast.
constexpr int kInkStep = 16;

// The first pixel of `row` before `end` that is not clear, or `end`.
int first_ink(const QRgb* row, int end) {
  int x = 0;
  for (; x + kInkStep <= end; x += kInkStep) {
    QRgb any = 0;
    for (int k = 0; k < kInkStep; ++k) any |= row[x + k];
    if (any != 0) break;
  }
  while (x < end && row[x] == 0) ++x;
  return x;
}

// The last pixel of `row` from `last` down that is not clear, stopping at `stop`.
int last_ink(const QRgb* row, int stop, int last) {
  int x = last;
  for (; x - kInkStep >= stop; x -= kInkStep) {
    QRgb any = 0;
    for (int k = 0; k < kInkStep; ++k) any |= row[x - k];
    if (any != 0) break;
  }
  while (x > stop && row[x] == 0) --x;
  return x;
}

// Notes the ink of the bands of a picture from the one holding row `top` to the one
// holding row `bottom`.
void note_ink(LayerPicture& picture, int top, int bottom) {
  const QSize used = picture.used;
  picture.ink.resize(size_t((used.height() + kInkRows - 1) / kInkRows));
  const int first = std::max(0, top / kInkRows);
  const int last = std::min(int(picture.ink.size()) - 1, bottom / kInkRows);
  for (int band = first; band <= last; ++band) {
    int left = used.width(), right = -1;
    const int y1 = band * kInkRows, y2 = std::min(used.height(), y1 + kInkRows);
    for (int y = y1; y < y2; ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(picture.image->constScanLine(y));
      left = first_ink(row, left);
      // A row clear across, with no ink above it in the band: nothing to find from the right.
      if (left == used.width()) continue;
      right = last_ink(row, right, used.width() - 1);
    }
    picture.ink[size_t(band)] =
        right >= left ? QRect(left, y1, right - left + 1, y2 - y1) : QRect();
  }
}

std::atomic<bool> g_lean_fades{true};

std::vector<LayerPicture>& layer_pictures() {
  thread_local std::vector<LayerPicture> pictures;
  return pictures;
}

// Lets go of the pictures `drop` picks, their images kept for the next layers.
template <class Pred>
void drop_pictures(const Pred& drop) {
  auto& pictures = layer_pictures();
  for (auto it = pictures.begin(); it != pictures.end();) {
    if (!drop(*it)) {
      ++it;
      continue;
    }
    if (it->image) layer_images().give(std::move(it->image));
    it = pictures.erase(it);
  }
}

// A few at most: one per layer fading at once, or per tab switched between, the last shown.
constexpr size_t kMostPictures = 3;

// What a primitive holds by address.
void hold_objects(const Primitive& prim, std::vector<std::shared_ptr<const void>>& out) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, TextPrim>) {
          if (v.line) out.push_back(v.line);
          if (v.wrapped) out.push_back(v.wrapped);
        }
        if constexpr (std::is_same_v<T, SvgPrim>) out.push_back(v.bytes);
        if constexpr (std::is_same_v<T, ImagePrim>) out.push_back(v.image);
        if constexpr (std::is_same_v<T, RasterPrim>) out.push_back(v.raster);
      },
      prim.kind);
}

// What lies under a fading layer's picture, painted once for the frame over all the layer
// may cover as it moves: each later present of the frame copies it, then composites the
// picture and paints what lies above, rather than painting the text under the layer again.
// In the window's own pixel format, so that what it holds is what the window would.
struct Backdrop {
  uint64_t serial = 0;  // of the scene
  int layer = -1;
  size_t key = 0;  // of what under the layer may change from present to present
  QRect pixels;    // where it stands in the window, and in its image
  std::unique_ptr<QImage> image;
  int paints = 0;  // for this frame: what changes under the layer at every present is not kept
  // For the next frame, which repaints only what changed under its layer (a palette
  // opened again over the same text): the look and painted bounds of each primitive it
  // was painted from, what they hold by address kept alive with them, and how.
  std::vector<std::pair<size_t, Bounds>> looks;
  std::vector<std::shared_ptr<const void>> held;
  QColor clear;
  QImage::Format format = QImage::Format_Invalid;
};

// A backdrop painted more often than this in one frame is given up until the next.
constexpr int kMostBackdropPaints = 2;

std::atomic<bool> g_backdrops{true};

Backdrop& backdrop() {
  thread_local Backdrop kept;
  return kept;
}

void drop_backdrop() {
  Backdrop& b = backdrop();
  if (b.image) layer_images().give(std::move(b.image));
  b = Backdrop{};
}

// What lies in a caret's row, painted once for the frame without the caret: the presents of
// its slide and blink copy their rectangles from it and paint the caret over them, rather
// than walking the scene again for a few pixels. Only for a caret that nothing later in the
// scene reaches into the row of, in no layer drawn through an image or a fading layer's
// picture (which holds its carets), at a ratio of 1.
struct CaretStrip {
  uint64_t serial = 0;  // of the scene
  size_t caret = SIZE_MAX;
  size_t key = 0;                 // of what in the row may change from present to present
  QRect pixels;                   // the row, where it stands in the window, and in its image
  std::unique_ptr<QImage> image;  // kept from frame to frame, until rest
  bool painted = false;           // for this frame
  bool refused = false;           // the caret's row can't be kept for this frame
  int paints = 0;                 // for this frame
};

// A row painted more often than this in one frame is given up until the next.
constexpr int kMostStripPaints = 2;

std::atomic<bool> g_caret_strips{true};

CaretStrip& caret_strip() {
  thread_local CaretStrip kept;
  return kept;
}

void drop_caret_strip() {
  CaretStrip& s = caret_strip();
  if (s.image) layer_images().give(std::move(s.image));
  s = CaretStrip{};
}

// A frame's caret row is painted again into the image the last frame's row used, kept until
// rest: the row stands in window coordinates, so a row near the window's foot takes an image
// nearly the window's size, and one taken afresh each frame paid for its pages and their
// return to the system.
void restart_caret_strip(uint64_t serial, size_t caret) {
  CaretStrip& s = caret_strip();
  std::unique_ptr<QImage> image = std::move(s.image);
  s = CaretStrip{};
  s.image = std::move(image);
  s.serial = serial;
  s.caret = caret;
}

PaintCounts& paint_counts() {
  thread_local PaintCounts counts;
  return counts;
}

// The topmost primitive before `end` that covers `area` with an opaque box: what lies
// under it is hidden there and is not painted. None (`end`) when nothing covers it.
size_t topmost_cover(const Scene& scene, const QRect& area, size_t end) {
  const auto& prims = scene.primitives;
  for (size_t i = end; i-- > 0;) {
    const Bounds b = opaque_cover(scene, prims[i]);
    if (!b.empty() &&
        QRect(int(b.left()), int(b.top()), int(b.size.width), int(b.size.height)).contains(area))
      return i;
  }
  return end;
}

std::atomic<bool> g_thread_pool_avoided{false};
std::atomic<bool> g_straight_layers{true};
// A row's icon, label and details; a layer of more is a group worth its image.
constexpr size_t kMostStraightPrimitives = 8;

// Rows of a band when the pool is avoided: a blend of a band stays under the pool's 96
// spans with several spans to a row (an antialiased corner's).
constexpr int kUnpooledBandRows = 8;

std::vector<QRect> in_unpooled_bands(const std::vector<QRect>& areas) {
  std::vector<QRect> bands;
  for (const QRect& area : areas)
    for (int y = area.top(); y <= area.bottom(); y += kUnpooledBandRows)
      bands.emplace_back(area.left(), y, area.width(),
                         std::min(kUnpooledBandRows, area.bottom() + 1 - y));
  return bands;
}

// Whether `layer` fades, or has faded in and has its picture yet: the frame's presents
// composite it to the end, so that they and any fresh painting of the frame agree (a
// picture composited at full opacity may differ from its content painted straight by a
// level where that blends over what lies under it).
bool fades_in_picture(const Scene& scene, int layer) {
  const LayerNode& node = scene.layers[size_t(layer)];
  if (!node.fade) return false;
  if (!node.opaque()) return true;
  const auto& pictures = layer_pictures();
  return std::any_of(pictures.begin(), pictures.end(), [&](const LayerPicture& p) {
    return p.serial == scene.serial && p.layer == layer;
  });
}

// Paints a scene, compositing layers through offscreen images: a layer's primitives are
// drawn opaque into its image, which is then drawn with the layer's opacity.
class ScenePainter {
 public:
  // Paints the primitives from `first` to `end`, those touching `area` when one is given.
  // With `clear`, what no opaque box covers in the window, what lies under a fading layer
  // may come from its backdrop.
  ScenePainter(const Scene& scene, QPainter& target, const QRect* area, size_t first,
               std::optional<QColor> clear = std::nullopt, size_t end = SIZE_MAX)
      : scene_(scene), area_(area), first_(first), end_(std::min(end, scene.primitives.size())) {
    if (area) area_bounds_ = bounds(*area);
    stack_.push_back({-1, nullptr, &target, nullptr, {}, {}, target.transform()});
    measure_layers();
    find_pictured_layers();
    if (clear && end_ == scene.primitives.size()) start_on_backdrop(target, *clear);
    find_hidden();
  }

  void run() {
    const auto& prims = scene_.primitives;
    for (size_t i = first_; i < end_; ++i) {
      const Primitive& prim = prims[i];
      if (prim.opacity <= 0 || (prim.layer >= 0 && hidden_[prim.layer]) || scene_.hides(prim))
        continue;
      bool part = false;
      // Most primitives sit in clips away from a small area: passed over before their own
      // bounds are worked out.
      if (area_ && prim.clip >= 0 &&
          placed(scene_, scene_.clips[prim.clip]).bounds.intersect(area_bounds_).empty())
        continue;
      const Bounds painted = painted_bounds(scene_, prim);
      if (area_) {
        const Bounds shown = painted.intersect(area_bounds_);
        if (shown.empty()) continue;
        part = shown != painted;
      }
      // A fading layer's picture stands for all it holds.
      if (const int pictured = pictured_layer(prim.layer); pictured >= 0) {
        composite_picture(pictured);
        i = spans_[pictured].last;
        continue;
      }
      enter(prim.layer);
      QPainter& p = *stack_.back().painter;
      const uint64_t kept = clips_that_cut(scene_, prim.clip, painted, stop_clip_);
      // A fading layer moves what it holds: the painter paints it moved.
      const Point moved = layer_offset(scene_, prim.layer);
      if (&p != last_painter_ || prim.clip != clip_ || kept != kept_ || moved != moved_) {
        if (&p != last_painter_ || moved != moved_)
          p.setTransform(QTransform::fromTranslate(moved.x, moved.y) * stack_.back().base);
        clip_pixels_ = apply_clip(p, scene_, prim.clip, area_, kept, moved);
        clip_ = prim.clip;
        kept_ = kept;
        moved_ = moved;
        last_painter_ = &p;
      }
      p.setOpacity(prim.layer >= 0 ? prim.opacity * straight_opacity(prim.layer) : prim.opacity);
      if (i >= hidden_by_ || !paint_around_hidden(p, prim, painted))
        paint_primitive(p, prim, clip_pixels_ ? &*clip_pixels_ : nullptr, part);
      ++paint_counts().primitives;
      // What a caret's blink or slide paints again in a layer's picture is the caret's.
      if (root_ >= 0 && area_) {
        ++paint_counts().caret_primitives;
      } else if (in_fade(prim.layer)) {
        ++paint_counts().faded_primitives;
      }
    }
    enter(root_);
    QPainter& p = *stack_.back().painter;
    p.setTransform(stack_.back().base);
    p.setOpacity(1);
    p.setClipping(false);
  }

 private:
  // Paints what `layer` holds, the primitives [first, end), into `target` as they stand
  // in the window, without the layer's opacity and without the clips from `stop` out,
  // which lie around the layer: the layer's picture.
  // With `area`, only what touches it.
  ScenePainter(const Scene& scene, QPainter& target, int layer, size_t first, size_t end, int stop,
               const QRect* area)
      : scene_(scene), area_(area), first_(first), end_(end), root_(layer), stop_clip_(stop) {
    if (area) area_bounds_ = bounds(*area);
    stack_.push_back({layer, nullptr, &target, nullptr, {}, {}, target.transform()});
    measure_layers();
  }

  // The primitives each layer and the layers inside it hold, in paint order.
  struct Span {
    size_t first = 0;
    size_t last = 0;
    size_t count = 0;
    bool inner_layer = false;  // one inside it composites through a picture of its own
    int outer_clip = -2;       // the clip around what it holds; -3 when they differ
  };
  struct Open {
    int layer;
    std::unique_ptr<QImage> image;
    QPainter* painter;
    std::unique_ptr<QPainter> owned;
    QPointF origin;   // of the image in window coordinates
    QSize used;       // the image's pixels that hold the layer, from its corner
    QTransform base;  // the painter's, before it moves a fading layer's primitives
  };

  // Which layers show nothing (their opacity or an outer one is 0), and the area each
  // layer paints, so that its offscreen image covers only that and not the window.
  void measure_layers() {
    const size_t n = scene_.layers.size();
    hidden_.assign(n, false);
    extent_.assign(n, std::nullopt);
    for (size_t l = 0; l < n; ++l) {
      const LayerNode& node = scene_.layers[l];
      hidden_[l] = node.opacity <= 0 || (node.parent >= 0 && hidden_[size_t(node.parent)]);
    }
    std::vector<std::vector<Bounds>> own(n);
    std::vector<bool> outer(n, false);
    for (auto& prim : scene_.primitives) {
      if (prim.layer < 0 || hidden_[prim.layer]) continue;
      const Bounds b = painted_bounds(scene_, prim);
      if (b.empty()) continue;
      for (int l = prim.layer; l >= 0; l = scene_.layers[l].parent)
        extent_[l] = unite(extent_[l], b);
      // One more than a straight layer holds is enough to tell it is not one.
      if (auto& boxes = own[size_t(prim.layer)]; boxes.size() <= kMostStraightPrimitives)
        boxes.push_back(b);
      for (int l = scene_.layers[prim.layer].parent; l >= 0; l = scene_.layers[l].parent)
        outer[size_t(l)] = true;
    }
    find_straight_layers(own, outer);
  }

  // The translucent layers painted straight into what holds them, each of their primitives
  // at the layer's opacity, rather than through an image of their own (a list's row as it
  // enters or leaves): those outside any fade that hold no layer and whose primitives lie a
  // pixel apart, so that none would show through another in the group. Their pixels are
  // the group's within rounding.
  void find_straight_layers(const std::vector<std::vector<Bounds>>& own,
                            const std::vector<bool>& outer) {
    const size_t n = scene_.layers.size();
    straight_.assign(n, false);
    if (!g_straight_layers.load(std::memory_order_relaxed)) return;
    const auto apart = [](const std::vector<Bounds>& boxes) {
      if (boxes.size() > kMostStraightPrimitives) return false;
      for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j)
          if (!boxes[i].inset(-1).intersect(boxes[j]).empty()) return false;
      return true;
    };
    for (size_t l = 0; l < n; ++l)
      straight_[l] = !scene_.layers[l].opaque() && !hidden_[l] && !outer[l] && !in_fade(int(l)) &&
                     apart(own[l]);
  }

  // The opacity the straight layers around `layer` give what it holds.
  float straight_opacity(int layer) const {
    float opacity = 1;
    for (int l = layer; l >= 0 && l != root_; l = scene_.layers[l].parent)
      if (straight_[size_t(l)]) opacity *= scene_.layers[l].opacity;
    return opacity;
  }

  static Bounds unite(const std::optional<Bounds>& a, const Bounds& b) {
    if (!a) return b;
    const float x = std::min(a->left(), b.left()), y = std::min(a->top(), b.top());
    return Bounds{{x, y},
                  {std::max(a->right(), b.right()) - x, std::max(a->bottom(), b.bottom()) - y}};
  }

  bool in_fade(int layer) const {
    for (int l = layer; l >= 0; l = scene_.layers[l].parent)
      if (scene_.layers[l].fade) return true;
    return false;
  }

  static bool within(const Scene& scene, int layer, int outer) {
    for (int l = layer; l >= 0; l = scene.layers[l].parent)
      if (l == outer) return true;
    return false;
  }

  // The fading layers drawn from pictures: those whose primitives run on in paint order,
  // inside one clip, with no translucent layer inside them, in a scene of a frame.
  void find_pictured_layers() {
    const size_t n = scene_.layers.size();
    pictured_.assign(n, false);
    if (scene_.serial == 0) return;
    std::vector<bool> fading(n, false);
    bool any = false;
    for (size_t l = 0; l < n; ++l) {
      fading[l] = fades_in_picture(scene_, int(l));
      any = any || fading[l];
    }
    if (!any) return;
    spans_.assign(n, Span{});
    const auto& prims = scene_.primitives;
    for (size_t i = 0; i < prims.size(); ++i) {
      const Primitive& prim = prims[i];
      bool translucent_below = false;
      for (int l = prim.layer; l >= 0; l = scene_.layers[l].parent) {
        Span& span = spans_[l];
        if (span.count++ == 0) span.first = i;
        span.last = i;
        span.inner_layer = span.inner_layer || translucent_below;
        translucent_below = translucent_below || !scene_.layers[l].opaque();
        if (!fading[l] || span.outer_clip == -3) continue;
        int c = prim.clip;
        while (c >= 0 && within(scene_, scene_.clips[c].layer, l)) c = scene_.clips[c].parent;
        if (span.outer_clip == -2) span.outer_clip = c;
        if (span.outer_clip != c) span.outer_clip = -3;
      }
    }
    for (size_t l = 0; l < n; ++l) {
      const Span& span = spans_[l];
      pictured_[l] = fading[l] && span.count > 0 && span.last - span.first + 1 == span.count &&
                     !span.inner_layer && span.outer_clip != -3;
    }
  }

  // The outermost layer around `layer` drawn from a picture, or -1.
  int pictured_layer(int layer) const {
    int found = -1;
    if (pictured_.empty()) return found;
    for (int l = layer; l >= 0; l = scene_.layers[l].parent)
      if (pictured_[l]) found = l;
    return found;
  }

  // Where the carets of `layer` stand in its picture, drawn at `drawn_at`: none for one
  // hidden now.
  std::vector<std::optional<Bounds>> caret_marks(int layer, Point drawn_at) const {
    const Span& span = spans_[layer];
    const Point moved = layer_offset(scene_, layer) - drawn_at;
    std::vector<std::optional<Bounds>> marks;
    for (size_t i = span.first; i <= span.last; ++i) {
      const Primitive& prim = scene_.primitives[i];
      if (prim.blinks_with == 0) continue;
      if (prim.opacity <= 0 || scene_.hides(prim)) {
        marks.emplace_back();
      } else {
        marks.push_back(painted_bounds(scene_, prim).offset({-moved.x, -moved.y}));
      }
    }
    return marks;
  }

  // Paints what `layer` holds into its picture, all of it or only within `area` (in the
  // picture's coordinates), which is cleared first.
  void paint_picture(LayerPicture& picture, const QRect* area) {
    const Span& span = spans_[picture.layer];
    QPainter painter(picture.image.get());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(-picture.bounds.origin.x, -picture.bounds.origin.y);
    if (area) {
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      painter.fillRect(*area, Qt::transparent);
      painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    // The primitives stand where the layer is now; the picture where it was.
    const Point moved = layer_offset(scene_, picture.layer) - picture.drawn_at;
    painter.translate(-moved.x, -moved.y);
    const QRect now = area ? area->translated(int(moved.x), int(moved.y)) : QRect();
    ScenePainter(scene_, painter, picture.layer, span.first, span.last + 1, span.outer_clip,
                 area ? &now : nullptr)
        .run();
    painter.end();
    // `area` is where it stands in the window.
    const qreal dpr = picture.image->devicePixelRatio();
    const qreal top = picture.bounds.top();
    if (area)
      note_ink(picture, int(std::floor((area->top() - top) * dpr)),
               int(std::ceil((area->bottom() + 1 - top) * dpr)));
    else
      note_ink(picture, 0, picture.used.height());
  }

  QSize window_pixels() const {
    const QPaintDevice* device = stack_.front().painter->device();
    return QSize(device->width(), device->height());
  }

  // Paints again in `picture` where its carets stood and stand now, as `marks` tell.
  void paint_carets(LayerPicture& picture, std::vector<std::optional<Bounds>> marks) {
    const qreal dpr = picture.image->devicePixelRatio();
    const size_t n = std::max(marks.size(), picture.carets.size());
    for (size_t c = 0; c < n; ++c) {
      const std::optional<Bounds> was =
          c < picture.carets.size() ? picture.carets[c] : std::nullopt;
      const std::optional<Bounds> is = c < marks.size() ? marks[c] : std::nullopt;
      if (was == is) continue;
      for (const auto& mark : {was, is}) {
        if (!mark) continue;
        const QRect area = QRectF(mark->left() * dpr, mark->top() * dpr, mark->size.width * dpr,
                                  mark->size.height * dpr)
                               .toAlignedRect();
        const QRect logical(int(std::floor(area.x() / dpr)), int(std::floor(area.y() / dpr)),
                            int(std::ceil(area.width() / dpr)) + 1,
                            int(std::ceil(area.height() / dpr)) + 1);
        paint_picture(picture, &logical);
      }
    }
    picture.carets = std::move(marks);
  }

  // Where a picture of `layer` drawn now would stand, in the window's pixels, at `dpr`.
  // What may slide into view as the layer moves is drawn too.
  std::optional<QRect> picture_pixels(int layer, qreal dpr) const {
    const Point slide = scene_.layers[layer].fade->slide;
    const float most = std::max(std::abs(slide.x), std::abs(slide.y));
    return pixels_within(layer, dpr, {most, most});
  }

  // The pixels of `layer` its presents may show from now on: as far around what it shows
  // now as it has still to move, or as a fresh picture's when a layer around it moves too.
  std::optional<QRect> shown_pixels(int layer, qreal dpr) const {
    const LayerNode& node = scene_.layers[layer];
    for (int up = node.parent; up >= 0; up = scene_.layers[up].parent)
      if (scene_.layers[up].fade || scene_.layers[up].offset != Point{})
        return picture_pixels(layer, dpr);
    const LayerFade& fade = *node.fade;
    const Point to = !fade.closed ? Point{} : fade.slide_out ? fade.slide : node.offset;
    return pixels_within(layer, dpr,
                         {std::abs(to.x - node.offset.x), std::abs(to.y - node.offset.y)});
  }

  // What `layer` paints, `around` further on each side, within the window and as far past
  // its edges as the layer's slide reaches.
  std::optional<QRect> pixels_within(int layer, qreal dpr, Point around) const {
    const auto& extent = extent_[layer];
    if (!extent) return std::nullopt;
    const Point slide = scene_.layers[layer].fade->slide;
    const float dx = std::abs(slide.x), dy = std::abs(slide.y);
    const QPaintDevice* device = stack_.front().painter->device();
    const Bounds window{
        {-dx, -dy},
        {float(device->width() / dpr) + 2 * dx, float(device->height() / dpr) + 2 * dy}};
    const Bounds grown{{extent->left() - around.x, extent->top() - around.y},
                       {extent->size.width + 2 * around.x, extent->size.height + 2 * around.y}};
    const Bounds wanted = grown.intersect(window);
    if (wanted.empty()) return std::nullopt;
    return QRectF(wanted.left() * dpr, wanted.top() * dpr, wanted.size.width * dpr,
                  wanted.size.height * dpr)
        .toAlignedRect();
  }

  // The key of a picture of `layer` drawn now at `dpr` (LayerPicture::place). Of the
  // layer's offset only its part of a pixel: moved by whole pixels, a picture shows the
  // pixels a painting there would.
  size_t place_key(int layer, qreal dpr) const {
    const Span& span = spans_[layer];
    size_t h = layer_content_key(scene_, layer, span.first, span.last + 1, span.outer_clip, true);
    mix_hash(h, float(dpr));
    const Point at = layer_offset(scene_, layer), slide = scene_.layers[layer].fade->slide;
    for (qreal v : {at.x * dpr, at.y * dpr}) mix_hash(h, float(v - std::round(v)));
    for (float v : {slide.x, slide.y}) mix_hash(h, v);
    return h;
  }

  // `pixels` of `layer` where they stand with the layer at rest.
  QRect at_rest(int layer, const QRect& pixels, qreal dpr) const {
    const Point at = layer_offset(scene_, layer);
    return pixels.translated(-int(std::lround(at.x * dpr)), -int(std::lround(at.y * dpr)));
  }

  // The picture of `layer` for this scene: drawn now when there is none yet and none kept
  // from an earlier frame holds the same, its carets painted again where they blinked or
  // slid since.
  const LayerPicture* picture_of(int layer) {
    const Span& span = spans_[layer];
    const size_t key = layer_content_key(scene_, layer, span.first, span.last + 1, span.outer_clip);
    auto& pictures = layer_pictures();
    drop_pictures([&](const LayerPicture& p) {
      return p.serial == scene_.serial && p.layer == layer && p.key != key;
    });
    for (auto it = pictures.begin(); it != pictures.end(); ++it) {
      if (it->serial != scene_.serial || it->layer != layer) continue;
      ++paint_counts().pictures;
      auto marks = caret_marks(layer, it->drawn_at);
      if (marks != it->carets) paint_carets(*it, std::move(marks));
      return &*it;
    }
    const qreal dpr = stack_.front().painter->device()->devicePixelRatioF();
    const std::optional<QRect> pixels = picture_pixels(layer, dpr);
    if (!pixels) return nullptr;
    const size_t place = place_key(layer, dpr);
    const QRect frame = at_rest(layer, *pixels, dpr);
    const QRect shown = at_rest(layer, shown_pixels(layer, dpr).value_or(*pixels), dpr);
    for (auto it = pictures.begin(); it != pictures.end(); ++it) {
      if (it->serial >= scene_.serial || it->place != place || !it->frame.contains(shown)) continue;
      ++paint_counts().pictures;
      it->serial = scene_.serial;
      it->layer = layer;
      it->key = key;
      paint_carets(*it, caret_marks(layer, it->drawn_at));
      // The last shown stays longest.
      std::rotate(it, it + 1, pictures.end());
      return &pictures.back();
    }
    LayerPicture picture;
    picture.serial = scene_.serial;
    picture.layer = layer;
    picture.key = key;
    picture.place = place;
    picture.frame = frame;
    for (size_t i = span.first; i <= span.last; ++i)
      hold_objects(scene_.primitives[i], picture.held);
    picture.image = layer_images().take(pixels->size(), window_pixels());
    picture.used = pixels->size();
    picture.image->setDevicePixelRatio(dpr);
    clear(*picture.image, picture.used);
    picture.bounds = Bounds{{float(pixels->x() / dpr), float(pixels->y() / dpr)},
                            {float(pixels->width() / dpr), float(pixels->height() / dpr)}};
    picture.drawn_at = layer_offset(scene_, layer);
    picture.carets = caret_marks(layer, picture.drawn_at);
    paint_picture(picture, nullptr);
    if (pictures.size() >= kMostPictures) {
      const uint64_t oldest = pictures.front().serial;
      const int first = pictures.front().layer;
      drop_pictures([&](const LayerPicture& p) { return p.serial == oldest && p.layer == first; });
    }
    pictures.push_back(std::move(picture));
    return &pictures.back();
  }

  // Draws the picture of `layer` where the layer now stands, at its opacity, inside the
  // clips around it.
  void composite_picture(int layer) {
    const LayerPicture* picture = picture_of(layer);
    if (!picture) return;
    enter(scene_.layers[layer].parent);
    QPainter& p = *stack_.back().painter;
    const Point moved = layer_offset(scene_, layer) - picture->drawn_at;
    p.setTransform(QTransform::fromTranslate(moved.x, moved.y) * stack_.back().base);
    const int outer = spans_[layer].outer_clip;
    const uint64_t kept = clips_that_cut(scene_, outer, picture->bounds.offset(moved));
    apply_clip(p, scene_, outer, area_, kept, moved);
    const LayerNode& node = scene_.layers[layer];
    p.setOpacity(node.opaque() ? 1 : node.opacity);
    if (g_lean_fades.load(std::memory_order_relaxed) && picture->image->devicePixelRatio() == 1) {
      // A band joins the blend of the bands above it while the clear pixels that adds cost
      // less than a blend of its own: each blend costs about as much as kBlendCost pixels.
      const auto& ink = picture->ink;
      const auto area = [](const QRect& r) { return qint64(r.width()) * r.height(); };
      for (size_t i = 0; i < ink.size(); ++i) {
        if (ink[i].isEmpty()) continue;
        QRect run = ink[i];
        while (i + 1 < ink.size() && !ink[i + 1].isEmpty()) {
          const QRect joined = run.united(ink[i + 1]);
          if (area(joined) - area(run) - area(ink[i + 1]) > kBlendCost) break;
          run = joined;
          ++i;
        }
        p.drawImage(QPointF(picture->bounds.left() + run.left(), picture->bounds.top() + run.top()),
                    *picture->image, run);
        ++paint_counts().picture_blends;
        const QRect at = run.translated(int(picture->bounds.left() + moved.x),
                                        int(picture->bounds.top() + moved.y));
        paint_counts().blended_pixels += size_t(area(area_ ? at & *area_ : at));
      }
    } else {
      p.drawImage(rect(picture->bounds), *picture->image,
                  QRectF(QPointF(0, 0), QSizeF(picture->used)));
    }
    last_painter_ = nullptr;
  }

  // The pixels the plain box right under a fading layer's picture covers, in the window:
  // the boxes painted before it (the window's, a panel's) are left out there, so the
  // pixels under the picture are filled once.
  void find_hidden() {
    if (!g_lean_fades.load(std::memory_order_relaxed)) return;
    const qreal dpr = stack_.front().painter->device()->devicePixelRatioF();
    if (dpr != 1 || !stack_.front().base.isIdentity()) return;
    for (size_t l = 0; l < pictured_.size(); ++l) {
      if (!pictured_[l] || hidden_[l] || spans_[l].first <= first_ || !extent_[l]) continue;
      if (!layer_chain(scene_, scene_.layers[l].parent).empty()) continue;
      // What the layer may cover as it moves.
      const Point slide = scene_.layers[l].fade->slide;
      Bounds reach = extent_[l]->inset(-std::max(std::abs(slide.x), std::abs(slide.y)));
      if (area_) reach = reach.intersect(area_bounds_);
      if (reach.empty()) continue;
      for (size_t i = spans_[l].first; i-- > first_;) {
        const Primitive& prim = scene_.primitives[i];
        if (prim.opacity <= 0 || (prim.layer >= 0 && hidden_[prim.layer]) || scene_.hides(prim))
          continue;
        if (painted_bounds(scene_, prim).intersect(reach).empty()) continue;
        Bounds cover = opaque_cover(scene_, prim);
        if (area_) cover = cover.intersect(area_bounds_);
        if (!cover.empty() && pictured_layer(prim.layer) < 0) {
          hidden_by_ = i;
          hidden_pixels_ = rect(cover).toAlignedRect();
        }
        break;
      }
      return;
    }
  }

  // Where a fading layer may stand as it moves, in the window's pixels: what its picture
  // holds. Taken around where it stands at rest, so that a later frame's layer there has
  // the same reach.
  QRect reach_of(int layer) const {
    const Point slide = scene_.layers[layer].fade->slide;
    const Point at = layer_offset(scene_, layer);
    const Bounds b = extent_[layer]
                         ->offset({-at.x, -at.y})
                         .inset(-std::max(std::abs(slide.x), std::abs(slide.y)));
    const QPaintDevice* device = stack_.front().painter->device();
    return rect(b).toAlignedRect() & QRect(0, 0, device->width(), device->height());
  }

  // What under `layer` may change from one present of the frame to the next: the
  // opacity and offset of the other layers, the icons under it that turn by themselves,
  // and where the carets under it stand.
  size_t backdrop_key(int layer, QColor clear, QImage::Format format) const {
    size_t key = std::hash<quint64>{}(clear.rgba64()) ^ size_t(format);
    const auto mix = [&](float v) { mix_hash(key, v); };
    for (size_t l = 0; l < scene_.layers.size(); ++l) {
      if (within(scene_, int(l), layer)) continue;
      const LayerNode& node = scene_.layers[l];
      for (float v : {node.opacity, node.offset.x, node.offset.y}) mix(v);
    }
    for (size_t i : scene_.turning_icons()) {
      if (i >= spans_[layer].first) break;
      const auto& svg = std::get<SvgPrim>(scene_.primitives[i].kind);
      for (float v : {svg.rotation, svg.scale}) mix(v);
    }
    for (size_t i = 0; i < spans_[layer].first; ++i) {
      const Primitive& prim = scene_.primitives[i];
      if (prim.blinks_with == 0) continue;
      const Bounds b = painted_bounds(scene_, prim);
      for (float v : {float(i), scene_.hides(prim) ? 1.f : 0.f, b.left(), b.top(), b.size.width,
                      b.size.height})
        mix(v);
    }
    return key;
  }

  // Copies what lies under the first fading layer drawn from a picture into the repainted
  // rectangle from the layer's backdrop, painted now when the frame has none yet or what
  // lies under the layer changed, and starts the run at the layer. Only where the layer
  // stands in the window itself, at a ratio of 1, and may cover all of the rectangle: the
  // rest is painted as it was.
  void start_on_backdrop(QPainter& target, QColor clear) {
    if (!g_backdrops.load(std::memory_order_relaxed) || !area_ || spans_.empty()) return;
    auto* window = dynamic_cast<QImage*>(target.device());
    if (!window || window->devicePixelRatio() != 1 || !stack_.front().base.isIdentity()) return;
    int layer = -1;
    for (size_t l = 0; l < pictured_.size(); ++l)
      if (pictured_[l] && (layer < 0 || spans_[l].first < spans_[size_t(layer)].first))
        layer = int(l);
    if (layer < 0 || spans_[layer].first <= first_ || !extent_[layer] ||
        !layer_chain(scene_, scene_.layers[layer].parent).empty())
      return;
    const QRect reach = reach_of(layer);
    if (!reach.contains(*area_) || !dear_under(layer)) return;
    Backdrop& b = backdrop();
    const size_t key = backdrop_key(layer, clear, window->format());
    if (b.serial != scene_.serial || b.layer != layer) {
      if (b.image && b.serial != scene_.serial && catch_up(b, reach, layer, clear, *window)) {
        b.key = key;
      } else {
        drop_backdrop();
      }
      b.serial = scene_.serial;
      b.layer = layer;
    }
    if (!b.image || b.key != key || !b.pixels.contains(*area_)) {
      // Not for a rectangle much smaller than the layer (a caret's in it), nor for a layer
      // come to the end of its fade, which presents no more steps.
      const LayerNode& node = scene_.layers[layer];
      const bool ended = node.offset == Point{} && node.opacity == node.base;
      const auto pixels = [](const QRect& r) { return qint64(r.width()) * r.height(); };
      if (b.paints >= kMostBackdropPaints || ended || 2 * pixels(*area_) < pixels(reach)) return;
      ++b.paints;
      paint_backdrop(b, reach, layer, clear, window->format());
      b.key = key;
    }
    target.setClipping(false);
    target.setOpacity(1);
    target.setCompositionMode(QPainter::CompositionMode_Source);
    target.drawImage(area_->topLeft(), *b.image, *area_);
    target.setCompositionMode(QPainter::CompositionMode_SourceOver);
    first_ = spans_[layer].first;
    ++paint_counts().backdrops;
  }

  // Whether what lies under `layer` in the repainted rectangle holds more than boxes:
  // filling those again costs less than copying their pixels (a tab's reveal).
  bool dear_under(int layer) const {
    for (size_t i = first_; i < spans_[layer].first; ++i) {
      const Primitive& prim = scene_.primitives[i];
      if (std::holds_alternative<Quad>(prim.kind) || prim.opacity <= 0 ||
          (prim.layer >= 0 && hidden_[prim.layer]) || scene_.hides(prim))
        continue;
      if (!painted_bounds(scene_, prim).intersect(area_bounds_).empty()) return true;
    }
    return false;
  }

  // Paints what lies under `layer` within `reach` into the backdrop's image, as the
  // window's own rectangles are painted.
  void paint_backdrop(Backdrop& b, const QRect& reach, int layer, QColor clear,
                      QImage::Format format) {
    const QSize size(reach.right() + 1, reach.bottom() + 1);
    if (b.image && (b.image->width() < size.width() || b.image->height() < size.height()))
      layer_images().give(std::move(b.image));
    if (!b.image) b.image = layer_images().take(size, window_pixels(), format);
    b.image->setDevicePixelRatio(1);
    b.pixels = reach;
    b.clear = clear;
    b.format = format;
    if (!look_under(layer, reach, b.looks, b.held)) {
      b.looks.clear();
      b.held.clear();
    }
    paint_under(*b.image, {reach}, layer, clear);
  }

  // The look and painted bounds of each primitive under `layer` that paints in `reach`,
  // and what they hold by address; false when a caret or a turning icon does, which
  // change within a frame.
  bool look_under(int layer, const QRect& reach, std::vector<std::pair<size_t, Bounds>>& looks,
                  std::vector<std::shared_ptr<const void>>& held) const {
    looks.clear();
    held.clear();
    const Bounds within = bounds(reach);
    for (size_t i = 0; i < spans_[layer].first; ++i) {
      const Primitive& prim = scene_.primitives[i];
      const Bounds painted = painted_bounds(scene_, prim);
      if (painted.intersect(within).empty()) continue;
      if (prim.blinks_with != 0 || prim.slide) return false;
      if (const auto* svg = std::get_if<SvgPrim>(&prim.kind); svg && svg->turn) return false;
      looks.emplace_back(primitive_look(scene_, prim), painted);
      hold_objects(prim, held);
    }
    return true;
  }

  // Brings the backdrop of an earlier frame up to this one, over the same pixels, by
  // painting again only where what lies under `layer` changed; false when it cannot, or
  // when that would be most of it.
  bool catch_up(Backdrop& b, const QRect& reach, int layer, QColor clear, const QImage& window) {
    if (b.pixels != reach || b.clear != clear || b.format != window.format() || b.looks.empty())
      return false;
    std::vector<std::pair<size_t, Bounds>> looks;
    std::vector<std::shared_ptr<const void>> held;
    if (!look_under(layer, reach, looks, held)) return false;
    std::unordered_multimap<size_t, size_t> old;
    for (size_t i = 0; i < b.looks.size(); ++i) old.emplace(b.looks[i].first, i);
    std::vector<Bounds> changed;
    for (const auto& [look, painted] : looks) {
      auto it = old.find(look);
      if (it == old.end()) {
        changed.push_back(painted);
      } else {
        old.erase(it);
      }
    }
    for (const auto& [look, i] : old) changed.push_back(b.looks[i].second);
    std::vector<QRect> areas;
    qint64 pixels = 0;
    for (const Bounds& c : changed) {
      const QRect r = rect(c).toAlignedRect() & reach;
      if (r.isEmpty()) continue;
      areas.push_back(r);
      pixels += qint64(r.width()) * r.height();
    }
    if (2 * pixels > qint64(reach.width()) * reach.height()) return false;
    paint_under(*b.image, areas, layer, clear);
    ++paint_counts().backdrops_caught_up;
    b.looks = std::move(looks);
    b.held = std::move(held);
    b.paints = 0;
    return true;
  }

  // Paints what lies under `layer` in `areas` of `image`, as the window would.
  void paint_under(QImage& image, std::vector<QRect> areas, int layer, QColor clear) {
    const size_t under = spans_[layer].first;
    if (g_thread_pool_avoided.load(std::memory_order_relaxed)) areas = in_unpooled_bands(areas);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    for (const QRect& area : areas) {
      const size_t cover = topmost_cover(scene_, area, under);
      if (cover == under) {
        p.setClipping(false);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(area, clear);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
      }
      ScenePainter(scene_, p, &area, cover < under ? cover : 0, std::nullopt, under).run();
    }
  }

  // A plain box painted before the one that hides part of it: painted but there.
  bool paint_around_hidden(QPainter& p, const Primitive& prim, const Bounds& painted) {
    const auto* q = std::get_if<Quad>(&prim.kind);
    if (!q || !q->background || rounded_corners(q->radii) || prim.slide ||
        layer_offset(scene_, prim.layer) != Point{})
      return false;
    const auto& w = q->border_widths;
    if ((w.top > 0 || w.right > 0 || w.bottom > 0 || w.left > 0) && !q->border_color.transparent())
      return false;
    const QRectF hole(hidden_pixels_);
    if (hole.contains(rect(painted))) return true;
    const QRectF box = rect(q->bounds);
    const QRectF cut = hole & box;
    if (cut.isEmpty()) return false;
    const QColor colour = to_qcolor(*q->background);
    const QRectF pieces[] = {
        QRectF(box.left(), box.top(), box.width(), cut.top() - box.top()),
        QRectF(box.left(), cut.bottom(), box.width(), box.bottom() - cut.bottom()),
        QRectF(box.left(), cut.top(), cut.left() - box.left(), cut.height()),
        QRectF(cut.right(), cut.top(), box.right() - cut.right(), cut.height()),
    };
    for (const QRectF& piece : pieces)
      if (piece.width() > 0 && piece.height() > 0) fill_box(p, piece, colour);
    ++paint_counts().boxes_around_pictures;
    return true;
  }

  // Closes the layers `layer` is not in and opens those it is in.
  void enter(int layer) {
    auto chain = layer_chain(scene_, layer, root_);
    std::erase_if(chain, [&](int l) { return straight_[size_t(l)]; });
    size_t keep = 0;
    while (keep + 1 < stack_.size() && keep < chain.size() && stack_[keep + 1].layer == chain[keep])
      ++keep;
    while (stack_.size() > keep + 1) close_top();
    for (size_t i = keep; i < chain.size(); ++i) open(chain[i]);
  }

  void open(int layer) {
    // The window's device: an outer layer's image covers only a part of it.
    QPaintDevice* device = stack_.front().painter->device();
    const qreal dpr = device->devicePixelRatioF();
    // The layer's area in whole device pixels of the window, so nothing is resampled.
    const QRect window(0, 0, device->width(), device->height());
    QRect area = window;
    if (const auto& e = extent_[layer])
      area = QRectF(e->left() * dpr, e->top() * dpr, e->size.width * dpr, e->size.height * dpr)
                 .toAlignedRect()
                 .intersected(window);
    // Only the repainted rectangle of it is composited: the image need hold no more.
    if (area_)
      area &=
          QRectF(area_->x() * dpr, area_->y() * dpr, area_->width() * dpr, area_->height() * dpr)
              .toAlignedRect();
    if (area.isEmpty()) area = QRect(0, 0, 1, 1);
    auto image = layer_images().take(area.size(), window.size());
    image->setDevicePixelRatio(dpr);
    clear(*image, area.size());
    auto painter = std::make_unique<QPainter>(image.get());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    // Primitives stay in window coordinates: the image starts at `area`'s corner.
    const QPointF origin(area.left() / dpr, area.top() / dpr);
    painter->translate(-origin);
    QPainter* raw = painter.get();
    const QTransform base = raw->transform();
    stack_.push_back({layer, std::move(image), raw, std::move(painter), origin, area.size(), base});
    last_painter_ = nullptr;
  }

  // Clears the part of a kept image the layer uses; the rest is never composited.
  static void clear(QImage& image, QSize used) {
    const size_t row = size_t(used.width()) * 4;
    for (int y = 0; y < used.height(); ++y) std::memset(image.scanLine(y), 0, row);
  }

  void close_top() {
    Open top = std::move(stack_.back());
    stack_.pop_back();
    top.owned->end();
    QPainter& parent = *stack_.back().painter;
    parent.setTransform(stack_.back().base);
    parent.setClipping(false);
    if (area_) parent.setClipRect(*area_);
    parent.setOpacity(scene_.layers[top.layer].opacity);
    const qreal dpr = top.image->devicePixelRatio();
    const QRectF source(QPointF(0, 0), QSizeF(top.used));
    parent.drawImage(QRectF(top.origin, source.size() / dpr), *top.image, source);
    layer_images().give(std::move(top.image));
    last_painter_ = nullptr;
  }

  const Scene& scene_;
  const QRect* area_;
  Bounds area_bounds_;
  size_t first_;
  size_t end_;
  int root_ = -1;       // the layer whose picture this paints, or -1 for the window
  int stop_clip_ = -1;  // the clip around that layer, where clip chains stop
  std::vector<Open> stack_;
  QPainter* last_painter_ = nullptr;
  int clip_ = -2;
  uint64_t kept_ = 0;
  Point moved_;
  std::optional<QRect> clip_pixels_;
  std::vector<bool> hidden_;
  std::vector<std::optional<Bounds>> extent_;
  std::vector<bool> pictured_;
  std::vector<bool> straight_;
  std::vector<Span> spans_;
  size_t hidden_by_ = 0;  // the box under a fading layer's picture, and what it hides
  QRect hidden_pixels_;
};

// The row a caret stands in: its height, across its clips, in whole pixels of `window`.
std::optional<QRect> caret_row(const Scene& scene, const Primitive& caret, const QRect& window) {
  const Bounds painted = painted_bounds(scene, caret);
  Bounds row{{0, painted.top()}, {float(window.width()), painted.size.height}};
  for (int c = caret.clip; c >= 0 && !row.empty(); c = scene.clips[c].parent)
    row = row.intersect(placed(scene, scene.clips[c]).bounds);
  if (row.empty()) return std::nullopt;
  const QRect pixels = rect(row).toAlignedRect() & window;
  if (pixels.isEmpty()) return std::nullopt;
  return pixels;
}

// What in a caret's row may change from one present of the frame to the next: the layers'
// opacity and offset, the icons that turn by themselves, and the other carets.
size_t strip_key(const Scene& scene, size_t caret) {
  size_t key = 0;
  for (const LayerNode& node : scene.layers)
    for (float v : {node.opacity, node.offset.x, node.offset.y}) mix_hash(key, v);
  for (size_t i : scene.turning_icons()) {
    const auto& svg = std::get<SvgPrim>(scene.primitives[i].kind);
    for (float v : {svg.rotation, svg.scale}) mix_hash(key, v);
  }
  for (size_t i : scene.carets()) {
    if (i == caret) continue;
    const Primitive& prim = scene.primitives[i];
    const Bounds b = painted_bounds(scene, prim);
    mix_hash(key, i);
    for (float v : {scene.hides(prim) ? 1.f : 0.f, b.left(), b.top(), b.size.width, b.size.height})
      mix_hash(key, v);
  }
  return key;
}

// Whether the row of the caret at `caret` can be kept: the caret is in no translucent or
// fading layer, and nothing later reaches into the row.
bool keeps_row(const Scene& scene, size_t caret, const QRect& row) {
  const Primitive& prim = scene.primitives[caret];
  if (!layer_chain(scene, prim.layer).empty()) return false;
  for (int l = prim.layer; l >= 0; l = scene.layers[l].parent)
    if (fades_in_picture(scene, l)) return false;
  const Bounds within = bounds(row);
  for (size_t j = caret + 1; j < scene.primitives.size(); ++j)
    if (!painted_bounds(scene, scene.primitives[j]).intersect(within).empty()) return false;
  return true;
}

// Paints the row of the caret at `caret`, but the caret, into the strip's image, from the
// box that covers it or from `clear`, as the window's rectangles are painted; false when it
// can't be kept.
bool paint_strip(CaretStrip& s, const Scene& scene, size_t caret, const QRect& row,
                 QImage::Format format, QSize window, std::optional<QColor> clear) {
  const size_t cover = topmost_cover(scene, row, caret);
  if ((cover == caret && !clear) || !keeps_row(scene, caret, row)) return false;
  // In window coordinates, as the window's own rectangles are painted.
  const QSize size(row.right() + 1, row.bottom() + 1);
  if (s.image && (s.image->width() < size.width() || s.image->height() < size.height() ||
                  s.image->format() != format))
    layer_images().give(std::move(s.image));
  if (!s.image) s.image = layer_images().take(size, window, format);
  s.image->setDevicePixelRatio(1);
  s.pixels = row;
  QPainter p(s.image.get());
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  if (cover == caret) {
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(row, *clear);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
  ScenePainter(scene, p, &row, cover < caret ? cover : 0, std::nullopt, caret).run();
  return true;
}

// The caret at `caret` painted within `area`, as the scene's walk paints it there.
void paint_caret_in(const Scene& scene, QPainter& p, const Primitive& caret, const QRect& area) {
  if (caret.opacity <= 0 || scene.hides(caret)) return;
  const Bounds painted = painted_bounds(scene, caret);
  const Bounds shown = painted.intersect(bounds(area));
  if (shown.empty()) return;
  const Point moved = layer_offset(scene, caret.layer);
  p.setTransform(QTransform::fromTranslate(moved.x, moved.y));
  const uint64_t kept = clips_that_cut(scene, caret.clip, painted);
  const std::optional<QRect> pixels = apply_clip(p, scene, caret.clip, &area, kept, moved);
  p.setOpacity(caret.opacity);
  paint_primitive(p, caret, pixels ? &*pixels : nullptr, shown != painted);
  p.setTransform(QTransform());
  p.setOpacity(1);
  p.setClipping(false);
}

// Paints `area` from the kept row of a caret it lies in, and the caret over it; false
// (nothing painted) when it lies in no row that can be kept.
bool paint_from_caret_strip(const Scene& scene, QPainter& p, const QRect& area,
                            std::optional<QColor> clear) {
  if (!g_caret_strips.load(std::memory_order_relaxed) || scene.serial == 0) return false;
  auto* window = dynamic_cast<QImage*>(p.device());
  if (!window || window->devicePixelRatio() != 1 || !p.transform().isIdentity()) return false;
  CaretStrip& s = caret_strip();
  for (size_t c : scene.carets()) {
    const Primitive& caret = scene.primitives[c];
    const std::optional<QRect> row = caret_row(scene, caret, window->rect());
    if (!row || !row->contains(area)) continue;
    if (s.serial != scene.serial || s.caret != c) restart_caret_strip(scene.serial, c);
    if (s.refused) return false;
    const size_t key = strip_key(scene, c);
    if (!s.painted || s.key != key || s.pixels != *row) {
      if (s.paints >= kMostStripPaints) return false;
      ++s.paints;
      if (!paint_strip(s, scene, c, *row, window->format(), window->size(), clear)) {
        s.refused = true;
        return false;
      }
      s.key = key;
      s.painted = true;
    }
    p.setClipping(false);
    p.setOpacity(1);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(area.topLeft(), *s.image, area);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    paint_caret_in(scene, p, caret, area);
    ++paint_counts().caret_strips;
    return true;
  }
  return false;
}

}  // namespace

void avoid_thread_pool() {
  g_thread_pool_avoided.store(true);
}

void set_lean_fades(bool on) {
  g_lean_fades.store(on);
}

void set_backdrops(bool on) {
  g_backdrops.store(on);
}

void set_caret_strips(bool on) {
  g_caret_strips.store(on);
}

void set_shape_bands(bool on) {
  g_shape_bands.store(on);
}

void set_straight_layers(bool on) {
  g_straight_layers.store(on);
}

void paint_scene(const Scene& scene, QPainter& p, const std::vector<Bounds>* only,
                 std::optional<QColor> clear) {
  // The backdrop of an earlier frame is kept for a fading layer of this one over the same
  // pixels, and the pictures of its layers (a tab switched back to), in the room of the
  // layer images.
  if (caret_strip().serial != scene.serial) restart_caret_strip(scene.serial, SIZE_MAX);
  if (scene.serial != 0) {
    size_t bytes = 0;
    for (const LayerPicture& c : layer_pictures())
      if (c.serial < scene.serial && c.image) bytes += size_t(c.image->sizeInBytes());
    layer_images().share(bytes);
  }
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  std::vector<QRect> areas;
  const qreal dpr = p.device()->devicePixelRatioF();
  if (only) {
    for (const Bounds& b : *only) areas.push_back(rect(b).toAlignedRect());
  } else {
    areas.push_back(
        QRectF(0, 0, p.device()->width() / dpr, p.device()->height() / dpr).toAlignedRect());
  }
  const bool banded = g_thread_pool_avoided.load(std::memory_order_relaxed);
  if (banded) areas = in_unpooled_bands(areas);
  // Each rectangle on its own, under a rectangular clip, from the box that covers it up.
  for (const QRect& area : areas) {
    if (area.isEmpty()) continue;
    if (only && !banded && paint_from_caret_strip(scene, p, area, clear)) continue;
    const size_t cover = topmost_cover(scene, area, scene.primitives.size());
    const bool covered = cover < scene.primitives.size();
    if (clear && !covered) {
      p.setClipping(false);
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.fillRect(area, *clear);
      p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    ScenePainter(scene, p, only || banded ? &area : nullptr, covered ? cover : 0, clear).run();
  }
}

QPainterPath rounded_outline(const Bounds& box, const Corners<float>& radii) {
  return rounded(box, radii);
}

PaintCounts take_paint_counts() {
  return std::exchange(paint_counts(), PaintCounts{});
}

void release_idle_memory() {
  drop_pictures([](const LayerPicture&) { return true; });
  drop_backdrop();
  drop_caret_strip();
  layer_images().clear();
  layer_images().share(0);
  shadow_cache().set_budget(kRestingShadowBytes);
  shadow_cache().set_budget(kShadowBudget);
}

size_t kept_image_bytes() {
  size_t bytes = layer_images().bytes() + std::max(shadow_cache().bytes(), kRestingShadowBytes) -
                 kRestingShadowBytes;
  for (const LayerPicture& p : layer_pictures())
    if (p.image) bytes += size_t(p.image->sizeInBytes());
  if (backdrop().image) bytes += size_t(backdrop().image->sizeInBytes());
  if (caret_strip().image) bytes += size_t(caret_strip().image->sizeInBytes());
  return bytes;
}

// Blending clear pixels costs as much as any; pieces at a scale that is not whole would
// meet between pixels.
void draw_around(QPainter& p, QPointF at, const QImage& image, QRect hole) {
  const qreal dpr = image.devicePixelRatio();
  hole &= image.rect();
  if (hole.isEmpty() || dpr != std::floor(dpr)) {
    p.drawImage(at, image);
    return;
  }
  draw_stretched_around(p, at, image, hole, {}, {});
}

namespace {

// A run of an image's rows (or columns) drawn 1:1 from `from`, or, drawn out, the one at
// `from` over all of it.
struct Run {
  int at = 0, length = 0, from = 0;
  bool drawn_out = false;
};

std::vector<Run> runs(int length, Stretch s) {
  if (s.count <= 1) return {{0, length, 0, false}};
  return {{0, s.first, 0, false},
          {s.first, s.count, s.first, true},
          {s.first + s.count, length - s.first - 1, s.first + 1, false}};
}

}  // namespace

void draw_stretched_around(QPainter& p, QPointF at, const QImage& image, QRect hole, Stretch rows,
                           Stretch columns) {
  const qreal dpr = image.devicePixelRatio();
  const std::vector<Run> ys = runs(image.height(), rows), xs = runs(image.width(), columns);
  hole &= QRect(0, 0, xs.back().at + xs.back().length, ys.back().at + ys.back().length);
  const auto draw = [&](const Run& y, const Run& x, const QRect& part) {
    const QRect from(x.drawn_out ? x.from : x.from + part.x() - x.at,
                     y.drawn_out ? y.from : y.from + part.y() - y.at,
                     x.drawn_out ? 1 : part.width(), y.drawn_out ? 1 : part.height());
    p.drawImage(QRectF(at + QPointF(part.topLeft()) / dpr, QSizeF(part.size()) / dpr), image,
                QRectF(from));
  };
  for (const Run& y : ys) {
    for (const Run& x : xs) {
      const QRect piece(x.at, y.at, x.length, y.length);
      const QRect inside = piece & hole;
      if (piece.isEmpty() || inside == piece) continue;
      if (inside.isEmpty()) {
        draw(y, x, piece);
        continue;
      }
      const QRect parts[] = {
          QRect(piece.left(), piece.top(), piece.width(), inside.top() - piece.top()),
          QRect(piece.left(), inside.bottom() + 1, piece.width(), piece.bottom() - inside.bottom()),
          QRect(piece.left(), inside.top(), inside.left() - piece.left(), inside.height()),
          QRect(inside.right() + 1, inside.top(), piece.right() - inside.right(), inside.height()),
      };
      for (const QRect& part : parts)
        if (!part.isEmpty()) draw(y, x, part);
    }
  }
}

void set_shadow_stretches(bool on) {
  g_shadow_stretches.store(on);
}

size_t shadow_images() {
  return shadow_cache().size();
}

size_t svg_cache_size() {
  return svg_cache().size();
}

size_t svg_cache_bytes() {
  return svg_cache().bytes();
}

void set_svg_cache_budget(size_t bytes) {
  svg_cache().set_budget(bytes);
}

}  // namespace gui::qt
