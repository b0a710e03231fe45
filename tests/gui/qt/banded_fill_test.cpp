// A tall translucent box is blended in bands, away from Qt's thread pool, a tall opaque
// rounded one is filled as its ends and the box between, and a tall one the rasterizer
// fills (uneven corners, a translucent background, a border's ring) as its ends' rows
// and the rows between: their pixels are those of one fill of the whole shape, on whole
// and part pixels, at scales 1 and 2.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "gui/qt/painter.h"
#include "gui/qt/text_layout.h"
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

namespace {

// A quad as one shape: its outline filled with its background, then its border's ring
// (the outline and the inside under the odd-even rule).
void paint_as_one_shape(QPainter& r, const Quad& q) {
  const QPainterPath outline = qt::rounded_outline(q.bounds, q.radii);
  const auto colour = [](const Hsla& c) { return detail::to_qcolor(c); };
  if (q.background) r.fillPath(outline, colour(*q.background));
  const auto& w = q.border_widths;
  if (w.top + w.right + w.bottom + w.left <= 0) return;
  const auto shrink = [](float radius, float a, float b) {
    return std::max(0.f, radius - std::max(a, b));
  };
  const Corners<float> inner{shrink(q.radii.top_left, w.top, w.left),
                             shrink(q.radii.top_right, w.top, w.right),
                             shrink(q.radii.bottom_right, w.bottom, w.right),
                             shrink(q.radii.bottom_left, w.bottom, w.left)};
  const Bounds inside{
      {q.bounds.left() + w.left, q.bounds.top() + w.top},
      {q.bounds.size.width - w.left - w.right, q.bounds.size.height - w.top - w.bottom}};
  QPainterPath ring = outline;
  ring.addPath(qt::rounded_outline(inside, inner));
  ring.setFillRule(Qt::OddEvenFill);
  r.fillPath(ring, colour(q.border_color));
}

TEST(BandedFill, ATallQuadTheRasterizerFillsHasThePixelsOfItsShape) {
  struct Case {
    const char* name;
    Corners<float> radii;
    Hsla background;
    Edges<float> border;
  };
  const Case cases[] = {
      {"uneven corners, translucent", {12, 12, 0, 0}, rgba(0x66aaff50), {}},
      {"even corners, translucent", Corners<float>::all(8), rgba(0x66aaff50), {}},
      {"translucent with a border", Corners<float>::all(8), rgba(0x66aaff50), {1, 1, 1, 1}},
      {"opaque, uneven border", {10, 6, 10, 6}, rgb(0x66aaff), {1, 2, 1, 2}},
      {"opaque, thick border, uneven corners", {14, 0, 3, 0}, rgb(0x66aaff), {5, 1, 2, 6}},
  };
  const std::vector<Bounds> boxes = {{{10, 5}, {120, 300}}, {{10.5f, 4.25f}, {121, 287.5f}}};
  for (const qreal dpr : {1.0, 2.0}) {
    for (const Case& c : cases) {
      for (const Bounds& b : boxes) {
        Quad q;
        q.bounds = b;
        q.radii = c.radii;
        q.background = c.background;
        q.border_widths = c.border;
        q.border_color = rgba(0xe0e0e0c0);
        const int d = distance_from(q, dpr, [&](QPainter& r) { paint_as_one_shape(r, q); });
        // The rows between the ends are filled as boxes, whose part pixels may round a
        // level apart from the shape's.
        EXPECT_LE(d, 2) << c.name << ", top " << b.top() << " at " << dpr;
      }
    }
  }
}

}  // namespace
