// A tall translucent box is blended in bands, away from Qt's thread pool: its pixels are
// those of one fill of the whole box, on whole and part pixels, at scales 1 and 2.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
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

TEST(BandedFill, ATallTranslucentBoxHasThePixelsOfOneFill) {
  const std::vector<Bounds> boxes = {{{10, 5}, {120, 300}}, {{10.5f, 4.25f}, {120, 287.5f}}};
  for (const qreal dpr : {1.0, 2.0}) {
    for (const Bounds& b : boxes) {
      Quad q;
      q.bounds = b;
      q.background = rgba(0x66aaff50);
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
        r.fillRect(QRectF(b.left(), b.top(), b.size.width, b.size.height),
                   QColor(0x66, 0xaa, 0xff, 0x50));
      }
      EXPECT_LE(worst_difference(got, want), 1) << b.top() << " at " << dpr;
    }
  }
}

}  // namespace
