// Paints a frame's scene with QPainter into the window's backing store: the painter's entry
// points. The painting itself is in primitives.cpp (each kind of primitive, its clips),
// kept_pictures.cpp (the images and pictures kept from present to present) and
// scene_walk.cpp (the walk of the scene). In this file:
// - `paint_scene`: each damaged rectangle from its topmost opaque cover, and the bands
//   used when the toolkit's thread pool is avoided;
// - what painting has cost and keeps, and its letting go at rest;
// - `draw_around` and the SVG cache's figures and budget.
#include "gui/qt/painter.h"

#include <QImage>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

#include "gui/qt/painting.h"

namespace gui::qt {

namespace {

std::atomic<bool> g_thread_pool_avoided{false};

// Rows of a band when the pool is avoided: a blend of a band stays under the pool's 96
// spans with several spans to a row (an antialiased corner's).
constexpr int kUnpooledBandRows = 8;

}  // namespace

std::vector<QRect> in_unpooled_bands(const std::vector<QRect>& areas) {
  std::vector<QRect> bands;
  for (const QRect& area : areas)
    for (int y = area.top(); y <= area.bottom(); y += kUnpooledBandRows)
      bands.emplace_back(area.left(), y, area.width(),
                         std::min(kUnpooledBandRows, area.bottom() + 1 - y));
  return bands;
}

bool thread_pool_avoided() {
  return g_thread_pool_avoided.load(std::memory_order_relaxed);
}

void avoid_thread_pool() {
  g_thread_pool_avoided.store(true);
}

PaintCounts& paint_counts() {
  thread_local PaintCounts counts;
  return counts;
}

void paint_scene(const Scene& scene, QPainter& p, const std::vector<Bounds>* only,
                 std::optional<QColor> clear, std::vector<ServerBlend>* offload) {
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
  const bool banded = thread_pool_avoided();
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
    // The server blends over what is sent of the rectangle: another one sent over a
    // part of it would be blended twice there.
    const bool alone = std::none_of(areas.begin(), areas.end(), [&](const QRect& other) {
      return &other != &area && other.intersects(area);
    });
    walk_scene(scene, p, only || banded ? &area : nullptr, covered ? cover : 0, clear, SIZE_MAX,
               only && !banded && alone ? offload : nullptr);
  }
}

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
