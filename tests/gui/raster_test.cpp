// Rasters: decoded into the painter's own premultiplied layout, refused when the bytes
// hold no picture, and painted one picture pixel to one device pixel at the ratios the
// window may have, at the corner they are given and no further.
#include "gui/raster.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include "gui/qt/painter.h"
#include "gui/scene.h"

namespace {

using gui::Raster;

std::string encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format, 100);
  return bytes.toStdString();
}

// A picture whose every pixel differs: red grows along x, green along y.
QImage gradient(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(40 * x + 20, 40 * y + 20, 200));
  return image;
}

TEST(RasterTest, DecodesPicturesIntoPremultipliedPixels) {
  QImage translucent(2, 1, QImage::Format_ARGB32);
  translucent.setPixel(0, 0, qRgba(255, 0, 0, 128));
  translucent.setPixel(1, 0, qRgba(0, 0, 255, 255));
  struct Case {
    const char* name;
    std::string bytes;
    int width, height;
    uint32_t first_pixel;
  };
  const Case cases[] = {
      {"png", encoded(gradient(3, 2), "PNG"), 3, 2, 0xff1414c8},
      {"translucent png", encoded(translucent, "PNG"), 2, 1, 0x80800000},
      {"jpeg", encoded(gradient(5, 4), "JPEG"), 5, 4, 0},  // lossy: only opaque
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto raster = gui::decode_raster(c.bytes);
    ASSERT_TRUE(raster);
    EXPECT_EQ(raster->width(), c.width);
    EXPECT_EQ(raster->height(), c.height);
    if (c.first_pixel) EXPECT_EQ(raster->pixel(0, 0), c.first_pixel);
    EXPECT_EQ(raster->pixel(0, 0) >> 24, c.first_pixel ? c.first_pixel >> 24 : 0xffu);
    EXPECT_EQ(raster->pixel(c.width, 0), 0u);
    EXPECT_EQ(raster->pixel(0, -1), 0u);
  }
}

TEST(RasterTest, RefusesBytesThatHoldNoPicture) {
  const std::string jpeg = encoded(gradient(8, 8), "JPEG");
  for (const std::string& bytes :
       {std::string(), std::string("not a picture"), jpeg.substr(0, 20), std::string(64, '\xff')})
    EXPECT_FALSE(gui::decode_raster(bytes)) << bytes.size();
}

TEST(RasterTest, PaintsOnePicturePixelPerDevicePixelAtEveryRatio) {
  const QImage picture = gradient(4, 3);
  auto raster = gui::decode_raster(encoded(picture, "PNG"));
  ASSERT_TRUE(raster);
  for (const qreal ratio : {1.0, 1.25, 2.0}) {
    SCOPED_TRACE(ratio);
    // The corner sits on device pixel (5, 5) whatever the ratio.
    const gui::Point corner{static_cast<float>(5 / ratio), static_cast<float>(5 / ratio)};
    gui::Scene scene;
    gui::RasterPrim prim;
    prim.raster = raster;
    prim.bounds = {corner, {static_cast<float>(4 / ratio), static_cast<float>(3 / ratio)}};
    scene.primitives.push_back({prim});
    QImage target(16, 16, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(ratio);
    target.fill(Qt::black);
    {
      QPainter p(&target);
      gui::qt::paint_scene(scene, p);
    }
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        const bool inside = x >= 5 && x < 9 && y >= 5 && y < 8;
        const QRgb want = inside ? picture.pixel(x - 5, y - 5) : qRgb(0, 0, 0);
        ASSERT_EQ(target.pixel(x, y), want) << x << "," << y;
      }
    }
  }
}

}  // namespace
