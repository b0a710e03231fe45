// Paints each kind of primitive with QPainter, under the clips that cut it: in this file
// the geometry the painter's files share, SVG icons (kept rasterised), images, rasters and
// paths, the clips and which of them cut what a primitive paints; boxes in quads.cpp,
// shadows in shadows.cpp, text in text_paint.cpp.
#include <QImage>
#include <QPainterPath>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "gui/qt/cell_glyphs.h"
#include "gui/qt/painting.h"
#include "gui/qt/raster.h"
#include "gui/qt/shape_bands.h"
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

// Painted icons by document, pixel size and colour.
LruCache<QImage>& svg_cache() {
  static LruCache<QImage> cache(kSvgRasterBudget);
  return cache;
}

namespace {

using detail::to_qcolor;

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
