// Comparing painted images pixel by pixel.
#pragma once

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

#include "gui/qt/painter.h"
#include "gui/scene.h"

namespace test_support {

// The largest difference of a colour channel between two images of one size, in levels.
inline int worst_difference(const QImage& a, const QImage& b) {
  int worst = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb u = a.pixel(x, y), v = b.pixel(x, y);
      worst = std::max({worst, std::abs(qRed(u) - qRed(v)), std::abs(qGreen(u) - qGreen(v)),
                        std::abs(qBlue(u) - qBlue(v))});
    }
  return worst;
}

// How many pixels of two images of one size differ.
inline int differing_pixels(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

// The whole of `scene` painted afresh over `clear`, as a window of `size` shows it.
inline QImage painted_whole(const gui::Scene& scene, QSize size, QColor clear) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(clear);
  QPainter p(&image);
  gui::qt::paint_scene(scene, p);
  return image;
}

// `scene` painted over `clear` as a window of `size` at `dpr` shows it, with `layer`
// composited plainly: what lies under it painted, then what it holds drawn at full opacity
// into an image of its own, drawn at the layer's opacity, then what lies above it. Nothing
// is kept from frame to frame. The reference for the painter's shorter ways with a
// translucent or fading layer (its primitives painted straight, a picture's ink blended
// alone); the layers around `layer` are opaque, and its primitives run on in paint order.
inline QImage composited_plainly(const gui::Scene& scene, int layer, QSize size, qreal dpr,
                                 QColor clear) {
  const auto within = [&](const gui::Primitive& prim) {
    for (int l = prim.layer; l >= 0; l = scene.layers[size_t(l)].parent)
      if (l == layer) return true;
    return false;
  };
  size_t first = scene.primitives.size(), last = 0;
  for (size_t i = 0; i < scene.primitives.size(); ++i)
    if (within(scene.primitives[i])) {
      first = std::min(first, i);
      last = i;
    }
  // The primitives `keep` picks, the others left out.
  const auto part = [&](const auto& keep) {
    gui::Scene out = scene;
    out.serial = 0;
    for (size_t i = 0; i < out.primitives.size(); ++i)
      if (!keep(i)) out.primitives[i].opacity = 0;
    return out;
  };
  QImage group(size * dpr, QImage::Format_ARGB32_Premultiplied);
  group.setDevicePixelRatio(dpr);
  group.fill(Qt::transparent);
  {
    gui::Scene inside = part([&](size_t i) { return within(scene.primitives[i]); });
    inside.layers[size_t(layer)].opacity = 1;
    inside.layers[size_t(layer)].fade.reset();
    QPainter p(&group);
    gui::qt::paint_scene(inside, p);
  }
  QImage image(size * dpr, QImage::Format_RGB32);
  image.setDevicePixelRatio(dpr);
  image.fill(clear);
  QPainter p(&image);
  gui::qt::paint_scene(part([&](size_t i) { return i < first; }), p, nullptr, clear);
  const gui::LayerNode& node = scene.layers[size_t(layer)];
  p.setOpacity(node.opaque() ? 1 : node.opacity);
  p.drawImage(QPointF(0, 0), group);
  p.setOpacity(1);
  gui::qt::paint_scene(part([&](size_t i) { return i > last; }), p);
  return image;
}

}  // namespace test_support
