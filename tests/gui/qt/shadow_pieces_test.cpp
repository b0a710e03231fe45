// A wide shadow is drawn from its cached image as the pieces around the clear inside of
// its box: the pieces give the pixels of the whole image at whole scales, and the shadow
// still reaches all around the box, up to its edge, corners included. Its image is kept
// with the stretches along its sides cut to a pixel and drawn out again, which gives the
// pixels of the shadow painted whole, and serves a box of any length.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <vector>

#include "gui/qt/painter.h"
#include "gui/scene.h"
#include "support/pixels.h"

namespace {

using namespace gui;

const QColor kGround(0x30, 0x32, 0x34);

TEST(ShadowPieces, ThePiecesAroundAClearHoleGiveTheWholeImage) {
  for (const qreal dpr : {1.0, 2.0, 1.5}) {
    QImage image(90, 60, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        image.setPixel(x, y, qPremultiply(qRgba(x * 3, y * 4, 90, (x * 7 + y * 5) % 256)));
    const QRect hole(20, 15, 41, 27);
    for (int y = hole.top(); y <= hole.bottom(); ++y)
      for (int x = hole.left(); x <= hole.right(); ++x) image.setPixel(x, y, 0);
    image.setDevicePixelRatio(dpr);
    QImage whole(120, 90, QImage::Format_ARGB32_Premultiplied), pieces = whole;
    whole.fill(kGround);
    pieces.fill(kGround);
    {
      QPainter p(&whole);
      p.drawImage(QPointF(7, 5), image);
      QPainter q(&pieces);
      qt::draw_around(q, QPointF(7, 5), image, hole);
    }
    EXPECT_EQ(whole, pieces) << "at " << dpr;
  }
}

TEST(ShadowPieces, AShadowReachesAllAroundItsBox) {
  for (const float dpr : {1.f, 2.f}) {
    for (const float radius : {0.f, 8.f, 14.f}) {
      const Bounds box{{60, 40}, {200, 120}};
      Scene scene;
      ShadowPrim shadow{box, Corners<float>::all(radius), {}};
      shadow.shadow.color = rgba(0x000000a0);
      shadow.shadow.blur_radius = 16;
      shadow.shadow.offset = {0, 4};
      scene.primitives.push_back(Primitive{shadow});
      QImage image(int(320 * dpr), int(220 * dpr), QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(dpr);
      image.fill(kGround);
      {
        QPainter p(&image);
        qt::paint_scene(scene, p);
      }
      const auto at = [&](float x, float y) { return image.pixel(int(x * dpr), int(y * dpr)); };
      // Inside the box the shadow leaves the ground; just outside it, on every side and
      // off every corner, the shadow darkens it.
      EXPECT_EQ(at(160, 100), kGround.rgb()) << radius << " at " << dpr;
      const float l = box.left(), t = box.top(), r = box.right(), b = box.bottom();
      const float inset = 0.3f * radius;  // off a corner, beside its arc
      const std::vector<std::pair<float, float>> outside = {{160, t - 2},
                                                            {160, b + 2},
                                                            {l - 2, 100},
                                                            {r + 2, 100},
                                                            {l + inset - 1.5f, t + inset - 1.5f},
                                                            {r - inset + 1.5f, b - inset + 1.5f}};
      for (auto [x, y] : outside)
        EXPECT_LT(qGray(at(x, y)), qGray(kGround.rgb()) - 3)
            << "at (" << x << ", " << y << "), radius " << radius << ", scale " << dpr;
    }
  }
}

ShadowPrim popup_shadow(Bounds box, float radius, Point offset, float blur, float spread) {
  ShadowPrim shadow{box, Corners<float>::all(radius), {}};
  shadow.shadow.color = rgba(0x00000070);
  shadow.shadow.blur_radius = blur;
  shadow.shadow.offset = offset;
  shadow.shadow.spread_radius = spread;
  return shadow;
}

QImage painted(const ShadowPrim& shadow, float dpr) {
  Scene scene;
  scene.primitives.push_back(Primitive{shadow});
  QImage image(int(420 * dpr), int(380 * dpr), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(kGround);
  {
    QPainter p(&image);
    qt::paint_scene(scene, p);
  }
  return image;
}

// The shadow painted whole: its rings filled at once into a clear image, which is drawn
// over the ground.
QImage painted_whole(const ShadowPrim& shadow, float dpr) {
  QImage rings(int(420 * dpr), int(380 * dpr), QImage::Format_ARGB32_Premultiplied);
  rings.setDevicePixelRatio(dpr);
  rings.fill(Qt::transparent);
  {
    QPainter p(&rings);
    p.setRenderHint(QPainter::Antialiasing);
    const qt::ShadowRings shape = qt::shadow_rings(shadow);
    p.setClipPath(shape.outside);
    for (const auto& [ring, colour] : shape.rings) p.fillPath(ring, colour);
  }
  QImage image(rings.size(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(kGround);
  QPainter(&image).drawImage(QPointF(0, 0), rings);
  return image;
}

// A popup's shadow, as the cases of the tests below give it.
struct ShadowCase {
  const char* name;
  Bounds box;
  float radius;
  Point offset;
  float blur, spread;
};

TEST(ShadowPieces, AShadowDrawnOutFromItsCutImageHasThePixelsOfItsWholeImage) {
  const ShadowCase cases[] = {
      {"a popup's", {{60, 40}, {260, 230}}, 8, {0, 14}, 36, -6},
      {"between pixels", {{60.5f, 40.25f}, {257.75f, 231.5f}}, 8, {0, 14}, 36, -6},
      {"square corners", {{70, 50}, {200, 200}}, 0, {0, 4}, 16, 0},
      {"wide corners, moved aside", {{80.75f, 60}, {240, 150.5f}}, 20, {-5, 3}, 24, 4},
      {"too short to stretch down", {{60, 40}, {260, 40}}, 12, {0, 14}, 36, -6},
  };
  for (const ShadowCase& c : cases) {
    for (const float dpr : {1.f, 2.f}) {
      const ShadowPrim shadow = popup_shadow(c.box, c.radius, c.offset, c.blur, c.spread);
      EXPECT_EQ(test_support::differing_pixels(painted(shadow, dpr), painted_whole(shadow, dpr)), 0)
          << c.name << " at " << dpr;
    }
  }
}

// The bounds a shadow is told to paint in hold every pixel it paints, drawn from its rings
// or its kept image, at whole scales and between them, and hold them closely: a fading
// card's presents copy, blend and send all its shadow's bounds hold.
TEST(ShadowPieces, AShadowPaintsOnlyWithinItsBoundsAndCloseToTheirEdges) {
  const ShadowCase cases[] = {
      {"a popup's", {{60, 40}, {260, 230}}, 8, {0, 14}, 36, -6},
      {"between pixels", {{60.5f, 40.25f}, {257.75f, 231.5f}}, 8, {0, 14}, 36, -6},
      {"narrow rings", {{70, 50}, {200, 200}}, 0, {0, 4}, 6, 0},
      {"wide corners, moved aside, spread", {{80.75f, 60}, {240, 150.5f}}, 20, {-5, 3}, 24, 4},
  };
  for (const ShadowCase& c : cases) {
    for (const float dpr : {1.f, 2.f, 1.5f}) {
      SCOPED_TRACE(testing::Message() << c.name << " at " << dpr);
      const ShadowPrim shadow = popup_shadow(c.box, c.radius, c.offset, c.blur, c.spread);
      Scene scene;
      scene.primitives.push_back(Primitive{shadow});
      QImage image(int(420 * dpr), int(380 * dpr), QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(dpr);
      image.fill(Qt::transparent);
      {
        QPainter p(&image);
        qt::paint_scene(scene, p);
      }
      QRect ink;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
          if (image.pixel(x, y) != 0) ink |= QRect(x, y, 1, 1);
      const Bounds b = painted_bounds(scene, scene.primitives[0]);
      const QRect told =
          QRectF(b.left() * dpr, b.top() * dpr, b.size.width * dpr, b.size.height * dpr)
              .toAlignedRect();
      ASSERT_FALSE(ink.isEmpty());
      EXPECT_TRUE(told.contains(ink))
          << "ink " << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
      // A few pixels spare on each side at most, of the shadow's ink or of its box, which
      // the bounds hold too.
      const QRect held = ink | QRectF(c.box.left() * dpr, c.box.top() * dpr, c.box.size.width * dpr,
                                      c.box.size.height * dpr)
                                   .toAlignedRect();
      const int spare = int(std::ceil(4 * dpr));
      EXPECT_LE(held.left() - told.left(), spare);
      EXPECT_LE(held.top() - told.top(), spare);
      EXPECT_LE(told.right() - held.right(), spare);
      EXPECT_LE(told.bottom() - held.bottom(), spare);
    }
  }
}

TEST(ShadowPieces, ABoxChangingItsLengthFromFrameToFrameIsDrawnFromOneImage) {
  // What earlier tests left goes, down to what is kept at rest, so that nothing made here
  // pushes another image out.
  qt::release_idle_memory();
  const size_t before = qt::shadow_images();
  // Whole pixels apart: a side between pixels keeps an image for its own fraction.
  for (int frame = 0; frame < 8; ++frame) {
    const float height = 120.25f + 13 * float(frame);
    painted(popup_shadow({{61, 40}, {250, height}}, 8, {0, 14}, 36, -6), 1);
  }
  EXPECT_EQ(qt::shadow_images() - before, 1u);
}

}  // namespace
