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

}  // namespace test_support
