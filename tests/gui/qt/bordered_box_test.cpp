// An opaque box with a border, square with borders of any widths or evenly rounded with an
// even border, painted as two convex fills: its pixels against the ring the border is,
// drawn as a path over the box, for boxes on whole and part pixels. Only the antialiased
// outer edge and the corners' arcs, curves of their own, may differ, by a few levels.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "gui/qt/painter.h"
#include "gui/qt/text_layout.h"
#include "gui/scene.h"

namespace {

using namespace gui;

const QColor kGround(0x10, 0x12, 0x14);

QPainterPath rounded_path(QRectF r, float radius) {
  QPainterPath p;
  if (radius > 0)
    p.addRoundedRect(r, radius, radius);
  else
    p.addRect(r);
  return p;
}

// The box as a background and a ring over it.
QImage reference(const Quad& q) {
  QImage image(200, 120, QImage::Format_ARGB32_Premultiplied);
  image.fill(kGround);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const Bounds& b = q.bounds;
  const QRectF outer(b.left(), b.top(), b.size.width, b.size.height);
  const auto& w = q.border_widths;
  const QRectF inner = outer.adjusted(w.left, w.top, -w.right, -w.bottom);
  const float r = q.radii.top_left;
  const QPainterPath box = rounded_path(outer, r);
  p.fillPath(box, detail::to_qcolor(*q.background));
  p.fillPath(box.subtracted(rounded_path(inner, std::max(0.f, r - w.top))),
             detail::to_qcolor(q.border_color));
  return image;
}

QImage painted(const Quad& q) {
  QImage image(200, 120, QImage::Format_ARGB32_Premultiplied);
  image.fill(kGround);
  Scene scene;
  scene.primitives.push_back(Primitive{q});
  QPainter p(&image);
  qt::paint_scene(scene, p);
  return image;
}

int difference(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                   std::abs(qBlue(a) - qBlue(b))});
}

TEST(BorderedBox, AnOpaqueBoxWithABorderPaintsTheRingOverTheBox) {
  struct Case {
    const char* name;
    Bounds bounds;
    float radius;
    Edges<float> widths;
    Hsla border;
  };
  const std::vector<Case> cases = {
      {"rounded, thin translucent border",
       {{20, 10}, {150, 90}},
       8,
       {1, 1, 1, 1},
       rgba(0xffffff30)},
      {"rounded on part pixels, wide border",
       {{20.5f, 10.25f}, {150, 90.5f}},
       6,
       {3, 3, 3, 3},
       rgba(0x4488ffc0)},
      {"square, a top border only", {{0, 60}, {200, 30}}, 0, {1, 0, 0, 0}, rgb(0x3a3b3a)},
      {"square, uneven borders", {{30.5f, 20}, {100, 50}}, 0, {2, 4, 1, 3}, rgba(0xff000080)},
  };
  for (const Case& c : cases) {
    Quad q;
    q.bounds = c.bounds;
    q.radii = Corners<float>::all(c.radius);
    q.background = rgb(0x2a2b2a);
    q.border_widths = c.widths;
    q.border_color = c.border;
    const QImage want = reference(q), got = painted(q);
    const QRectF outer(c.bounds.left(), c.bounds.top(), c.bounds.size.width, c.bounds.size.height);
    const QPainterPath core = rounded_path(outer.adjusted(1, 1, -1, -1), c.radius);
    const float corner = c.radius + 4;
    int worst = 0, worst_straight = 0;
    for (int y = 0; y < want.height(); ++y)
      for (int x = 0; x < want.width(); ++x) {
        const int d = difference(want.pixel(x, y), got.pixel(x, y));
        worst = std::max(worst, d);
        // Away from the outer edge and the corners, where arcs are drawn as curves of
        // their own approximation.
        const bool in_corner = (x < outer.left() + corner || x > outer.right() - corner) &&
                               (y < outer.top() + corner || y > outer.bottom() - corner);
        if (!in_corner && core.contains(QRectF(x, y, 1, 1)))
          worst_straight = std::max(worst_straight, d);
      }
    EXPECT_LE(worst_straight, 2) << c.name;
    EXPECT_LE(worst, 40) << c.name;
  }
}

}  // namespace

// A square box with a border on whole pixels, whatever its ground (none, translucent,
// opaque): the pixels of its ground and of the ring as shapes, to the level.
TEST(BorderedBox, ASquareBoxWithABorderOnWholePixelsPaintsTheRingsPixels) {
  struct Case {
    const char* name;
    Bounds bounds;
    Edges<float> widths;
    std::optional<Hsla> ground;
    Hsla border;
  };
  const std::vector<Case> cases = {
      {"no ground, a rule below",
       {{10, 20}, {180, 37}},
       {0, 0, 1, 0},
       std::nullopt,
       rgba(0xffffff20)},
      {"no ground, every side", {{10, 5}, {120, 110}}, {1, 2, 3, 4}, std::nullopt, rgb(0x3a3b3a)},
      {"a translucent ground",
       {{0, 0}, {200, 120}},
       {2, 1, 2, 1},
       rgba(0x4488ff60),
       rgba(0xff000080)},
      {"an opaque ground, a top border",
       {{0, 60}, {200, 30}},
       {1, 0, 0, 0},
       rgb(0x2a2b2a),
       rgb(0x3a3b3a)},
  };
  for (const Case& c : cases) {
    Quad q;
    q.bounds = c.bounds;
    q.background = c.ground;
    q.border_widths = c.widths;
    q.border_color = c.border;
    QImage want(200, 120, QImage::Format_ARGB32_Premultiplied);
    want.fill(kGround);
    {
      QPainter p(&want);
      p.setRenderHint(QPainter::Antialiasing);
      const QRectF outer(c.bounds.left(), c.bounds.top(), c.bounds.size.width,
                         c.bounds.size.height);
      const auto& w = c.widths;
      const QPainterPath box = rounded_path(outer, 0);
      if (c.ground) p.fillPath(box, detail::to_qcolor(*c.ground));
      p.fillPath(
          box.subtracted(rounded_path(outer.adjusted(w.left, w.top, -w.right, -w.bottom), 0)),
          detail::to_qcolor(c.border));
    }
    const QImage got = painted(q);
    int worst = 0;
    for (int y = 0; y < want.height(); ++y)
      for (int x = 0; x < want.width(); ++x)
        worst = std::max(worst, difference(want.pixel(x, y), got.pixel(x, y)));
    EXPECT_EQ(worst, 0) << c.name;
  }
}
