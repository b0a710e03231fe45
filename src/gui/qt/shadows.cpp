// Shadows: a soft one painted as rings of falling alpha, a wide one rasterised once per look
// into an image kept in a cache, with the stretches along its sides cut to a pixel, and
// drawn from it as the pieces around its clear inside.
#include <QImage>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <utility>

#include "gui/qt/painting.h"
#include "gui/qt/shape_bands.h"
#include "gui/qt/text_layout.h"

namespace gui::qt {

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

namespace {

using detail::to_qcolor;

// A soft shadow drawn as its rings, in bands short of the pool.
void paint_shadow_rings(QPainter& p, const ShadowPrim& s) {
  const ShadowRings rings = shadow_rings(s);
  if (rings.rings.empty()) return;
  const auto& sh = s.shadow;
  const Bounds b = s.bounds.offset(sh.offset).inset(-sh.spread_radius);
  p.save();
  p.setClipPath(rings.outside, Qt::IntersectClip);
  const Bounds reach = b.inset(-sh.blur_radius / 2);
  const float corner = largest_radius(s.radii) + sh.blur_radius / 2;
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

}  // namespace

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

}  // namespace gui::qt
