// A tall translucent box is blended in bands, away from Qt's thread pool, and a tall
// opaque rounded one is filled as its ends and the box between: their pixels are those of
// one fill of the whole box, on whole and part pixels, at scales 1 and 2.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "gui/qt/painter.h"
#include "gui/scene.h"

namespace {

using namespace gui;

int worst_difference(const QImage& a, const QImage& b) {
  int worst = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb u = a.pixel(x, y), v = b.pixel(x, y);
      worst = std::max({worst, std::abs(qRed(u) - qRed(v)), std::abs(qGreen(u) - qGreen(v)),
                        std::abs(qBlue(u) - qBlue(v))});
    }
  return worst;
}

// How far the box painted as the window paints it lies from `reference`'s drawing of it,
// on a target of ratio `dpr`.
int distance_from(const Quad& q, qreal dpr, const std::function<void(QPainter&)>& reference) {
  Scene scene;
  scene.primitives.push_back(Primitive{q});
  QImage got(int(150 * dpr), int(320 * dpr), QImage::Format_ARGB32_Premultiplied);
  got.setDevicePixelRatio(dpr);
  got.fill(QColor(0x20, 0x22, 0x24));
  QImage want = got;
  {
    QPainter p(&got);
    qt::paint_scene(scene, p);
    QPainter r(&want);
    r.setRenderHint(QPainter::Antialiasing);
    reference(r);
  }
  return worst_difference(got, want);
}

QRectF rect_of(const Bounds& b) {
  return QRectF(b.left(), b.top(), b.size.width, b.size.height);
}

TEST(BandedFill, ATallTranslucentBoxHasThePixelsOfOneFill) {
  const std::vector<Bounds> boxes = {{{10, 5}, {120, 300}}, {{10.5f, 4.25f}, {120, 287.5f}}};
  for (const qreal dpr : {1.0, 2.0}) {
    for (const Bounds& b : boxes) {
      Quad q;
      q.bounds = b;
      q.background = rgba(0x66aaff50);
      const int d = distance_from(
          q, dpr, [&](QPainter& r) { r.fillRect(rect_of(b), QColor(0x66, 0xaa, 0xff, 0x50)); });
      EXPECT_LE(d, 1) << b.top() << " at " << dpr;
    }
  }
}

TEST(BandedFill, ATallOpaqueRoundedBoxHasThePixelsOfOneFill) {
  const std::vector<Bounds> boxes = {{{10, 5}, {120, 300}}, {{10, 4.25f}, {121, 287.5f}}};
  for (const qreal dpr : {1.0, 2.0}) {
    for (const float radius : {4.f, 8.f, 12.5f}) {
      for (const Bounds& b : boxes) {
        Quad q;
        q.bounds = b;
        q.radii = Corners<float>::all(radius);
        q.background = rgb(0x66aaff);
        const int d = distance_from(q, dpr, [&](QPainter& r) {
          r.setPen(Qt::NoPen);
          r.setBrush(QColor(0x66, 0xaa, 0xff));
          r.drawRoundedRect(rect_of(b), radius, radius);
        });
        // A colour blended over itself at an inner edge may round a level or two apart.
        EXPECT_LE(d, 3) << b.top() << ", radius " << radius << " at " << dpr;
      }
    }
  }
}

}  // namespace
