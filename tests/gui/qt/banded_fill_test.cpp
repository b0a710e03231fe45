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
#include <memory>
#include <span>
#include <vector>

#include "gui/qt/painter.h"
#include "gui/qt/text_layout.h"
#include "gui/scene.h"
#include "platform/process_clock.h"
#include "support/pixels.h"

namespace {

using namespace gui;

using test_support::worst_difference;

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

namespace {

// Shapes that one fill would hand to Qt's thread pool as the window paints them: a short
// popup's translucent bordered surface (about 3 spans a row from 32 rows on), an opaque
// rounded box with sides between pixels, a translucent box between 32 and 96 rows, a soft
// shadow's rings, a tall path and a picture drawn scaled. Painted in bands, they have the
// pixels of one paint of their shapes, and no pooled thread runs meanwhile.
Quad quad(Bounds b, float radius, Hsla background, float border = 0) {
  Quad q;
  q.bounds = b;
  q.radii = Corners<float>::all(radius);
  q.background = background;
  q.border_widths = Edges<float>{border, border, border, border};
  q.border_color = rgba(0xffffff1a);
  return q;
}

TEST(BandedFill, ShapesThatWouldReachThePoolHaveThePixelsOfOnePaintWithoutIt) {
  auto picture = std::make_shared<ImageData>();
  picture->width = 60;
  picture->height = 40;
  for (int i = 0; i < 60 * 40; ++i)
    for (uint8_t v : {uint8_t(i * 7), uint8_t(i / 9), uint8_t(200), uint8_t(i % 255)})
      picture->rgba.push_back(v);
  const QImage picture_image(picture->rgba.data(), picture->width, picture->height,
                             picture->width * 4, QImage::Format_RGBA8888);
  // A diamond, as the scene's path and as Qt's.
  const Point corners[] = {{200.5f, 10.25f}, {380.5f, 150}, {200.5f, 290.75f}, {20.5f, 150}};
  Path diamond;
  QPainterPath diamond_path;
  diamond.move_to(corners[0]);
  diamond_path.moveTo(corners[0].x, corners[0].y);
  for (const Point& at : std::span(corners).subspan(1)) {
    diamond.line_to(at);
    diamond_path.lineTo(at.x, at.y);
  }
  diamond.close();
  diamond_path.closeSubpath();
  const Quad short_popup = quad({{10.5f, 4.25f}, {420, 80}}, 8, rgba(0x1c1d1ffa), 1);
  const Quad tall_popup = quad({{10.5f, 4.25f}, {420, 300}}, 8, rgba(0x1c1d1ffa), 1);
  const Quad rounded = quad({{10.5f, 4.25f}, {300, 60}}, 8, rgb(0x66aaff));
  const Quad tall_rounded = quad({{10.5f, 4.25f}, {300, 290}}, 6, rgb(0x66aaff));
  const Quad translucent = quad({{10.5f, 4.25f}, {300, 60}}, 0, rgba(0x66aaff50));
  const ShadowPrim shadow{{{30.5f, 20.25f}, {380, 240}},
                          Corners<float>::all(8),
                          BoxShadow{rgba(0x00000080), {0, 4}, 6, 0}};
  const auto rounded_box = [](const Quad& q) {
    return [q](QPainter& r) {
      r.setPen(Qt::NoPen);
      r.setBrush(detail::to_qcolor(*q.background));
      r.drawRoundedRect(rect_of(q.bounds), q.radii.top_left, q.radii.top_left);
    };
  };
  struct Case {
    const char* name;
    Primitive prim;
    std::function<void(QPainter&)> at_once;  // its shape painted in one paint
    // Levels apart at scale 2, where an opaque rounded box with sides on whole pixels is
    // filled as its ends and the box between them (the test above), a level apart.
    int most_at_2 = 0;
  };
  const Case cases[] = {
      {"a short popup's surface", Primitive{short_popup},
       [&](QPainter& r) { paint_as_one_shape(r, short_popup); }},
      {"a tall popup's surface", Primitive{tall_popup},
       [&](QPainter& r) { paint_as_one_shape(r, tall_popup); }},
      {"an opaque rounded box between pixels", Primitive{rounded}, rounded_box(rounded), 1},
      {"a tall opaque rounded box between pixels", Primitive{tall_rounded},
       rounded_box(tall_rounded), 1},
      {"a translucent box of 60 rows", Primitive{translucent},
       [&](QPainter& r) {
         r.fillRect(rect_of(translucent.bounds), detail::to_qcolor(*translucent.background));
       }},
      {"a soft shadow", Primitive{shadow},
       [&](QPainter& r) {
         const qt::ShadowRings rings = qt::shadow_rings(shadow);
         r.setClipPath(rings.outside);
         for (const auto& [ring, colour] : rings.rings) r.fillPath(ring, colour);
       }},
      {"a tall path", Primitive{PathPrim{diamond, rgba(0x66aaffc0)}},
       [&](QPainter& r) { r.fillPath(diamond_path, detail::to_qcolor(rgba(0x66aaffc0))); }},
      {"a picture drawn scaled", Primitive{ImagePrim{picture, {{20.5f, 10.25f}, {180, 270}}, {}}},
       [&](QPainter& r) {
         r.setRenderHint(QPainter::SmoothPixmapTransform);
         r.drawImage(QRectF(20.5, 10.25, 180, 270), picture_image);
       }},
  };
  // The case painted as the window paints it, or with `at_once`; the pooled threads'
  // switches meanwhile.
  const auto paint = [](const Case& c, qreal dpr, bool at_once, long* switches) {
    QImage image(int(450 * dpr), int(320 * dpr), QImage::Format_RGB32);
    image.setDevicePixelRatio(dpr);
    image.fill(QColor(0x20, 0x22, 0x24));
    const long before = platform::thread_switches("Thread (pooled)");
    {
      QPainter p(&image);
      if (at_once) {
        p.setRenderHint(QPainter::Antialiasing);
        c.at_once(p);
      } else {
        Scene scene;
        scene.primitives = {c.prim};
        qt::paint_scene(scene, p);
      }
    }
    *switches = platform::thread_switches("Thread (pooled)") - before;
    return image;
  };
  // All in bands first, each twice: a pooled thread done with an earlier fill may yet be
  // switched out once meanwhile, but not twice.
  std::vector<QImage> banded;
  for (const qreal dpr : {1.0, 2.0})
    for (const Case& c : cases) {
      long first = 0, second = 0;
      banded.push_back(paint(c, dpr, false, &first));
      paint(c, dpr, false, &second);
      EXPECT_EQ(std::min(first, second), 0) << c.name << " at " << dpr;
    }
  size_t i = 0;
  for (const qreal dpr : {1.0, 2.0})
    for (const Case& c : cases) {
      long switches = 0;
      const QImage want = paint(c, dpr, true, &switches);
      EXPECT_LE(worst_difference(banded[i++], want), dpr == 1 ? 0 : c.most_at_2)
          << c.name << " at " << dpr << " (pooled switches at once: " << switches << ")";
    }
}

}  // namespace
