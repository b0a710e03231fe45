// Inside a rounded clip, what keeps clear of the clip's corners and edges is painted under
// rectangles alone: which primitives that is, and that the pixels are those of the rounded
// clip all the same, for text, boxes and rounded boxes, away from the corners, in them and
// across the edges, on whole and part pixels, painted whole or in damaged rectangles.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "gui/qt/painter.h"
#include "gui/scene.h"
#include "gui/test.h"

namespace {

using namespace gui;

const QColor kGround(0x20, 0x24, 0x28);
// A pixel the comparison leaves out: no primitive of the scene is black.
constexpr QRgb kLeftOut = 0xff000000;

Primitive box(Bounds bounds, Hsla color, float radius, int clip) {
  Quad q;
  q.bounds = bounds;
  q.background = color;
  q.radii = Corners<float>::all(radius);
  Primitive p{q};
  p.clip = clip;
  return p;
}

Primitive text(App& app, const std::string& s, Point at, const char* family, int clip) {
  TextRun run;
  run.len = s.size();
  run.font = Font{family};
  run.color = rgb(0xd5bd83);
  Primitive p{TextPrim{app.text_system().shape_line(s, 13, {run}), nullptr, at, 18}};
  p.clip = clip;
  return p;
}

// A card with a rounded clip at (x, y) and its content: rows of text well inside, a text
// and a box running into a corner, a box across an edge, and a nested rectangle clip.
Scene card(App& app, float x, float y) {
  Scene scene;
  const Bounds card{{x, y}, {180.5f, 120.25f}};
  scene.clips.push_back({card, Corners<float>::all(8), -1});
  scene.clips.push_back({{{x + 5, y + 30}, {170, 60}}, {}, 0});
  scene.primitives.push_back(box(card, rgb(0x2a2b2a), 8, -1));
  for (int i = 0; i < 4; ++i) {
    const float row = y + 12 + 20 * static_cast<float>(i);
    scene.primitives.push_back(text(app, "row " + std::to_string(i) + " {x} = 42;",
                                    {x + 24.25f, row}, i % 2 ? "DejaVu Sans" : "DejaVu Sans Mono",
                                    i == 1 || i == 2 ? 1 : 0));
  }
  scene.primitives.push_back(box({{x + 30, y + 50}, {60, 18}}, rgba(0x3366cc80), 4, 1));
  scene.primitives.push_back(text(app, "corner", {x - 2, y - 3}, "DejaVu Sans", 0));
  scene.primitives.push_back(box({{x + 170, y + 112}, {20, 20}}, rgb(0xcc3333), 0, 0));
  scene.primitives.push_back(box({{x + 60.5f, y - 6}, {40, 12}}, rgb(0x33cc33), 2, 0));
  return scene;
}

// How far a point lies outside a rounded box (negative inside).
float outside_by(QPointF p, QRectF box, float radius) {
  const float dx = std::max(float(box.left()) + radius - float(p.x()),
                            float(p.x()) - float(box.right()) + radius);
  const float dy = std::max(float(box.top()) + radius - float(p.y()),
                            float(p.y()) - float(box.bottom()) + radius);
  const float ox = std::max(dx, 0.f), oy = std::max(dy, 0.f);
  return std::hypot(ox, oy) + std::min(std::max(dx, dy), 0.f) - radius;
}

// The scene drawn as the rounded clip draws it, away from the clip's edge: inside it the
// content painted without that clip, outside it the card's ground. Pixels within a pixel
// and a half of the edge, which the clip's antialiasing shares out, are marked left out.
QImage reference(App& app, float x, float y, QSize size) {
  Scene open = card(app, x, y);
  for (Primitive& p : open.primitives)
    if (p.clip == 0) p.clip = -1;
  open.clips[1].parent = -1;
  QImage content(size, QImage::Format_RGB32), ground(size, QImage::Format_RGB32);
  content.fill(kGround);
  ground.fill(kGround);
  {
    QPainter p(&content);
    qt::paint_scene(open, p);
  }
  Scene card_only = card(app, x, y);
  card_only.primitives.resize(1);
  {
    QPainter p(&ground);
    qt::paint_scene(card_only, p);
  }
  const QRectF box(x, y, 180.5, 120.25);
  QImage out = ground;
  for (int py = 0; py < size.height(); ++py)
    for (int px = 0; px < size.width(); ++px) {
      const float d = outside_by(QPointF(px + 0.5, py + 0.5), box, 8);
      if (d < -1.5f) out.setPixel(px, py, content.pixel(px, py));
      if (std::abs(d) <= 1.5f) out.setPixel(px, py, kLeftOut);
    }
  return out;
}

// The pixels that differ, leaving out those `expected` marks.
int differing(const QImage& a, const QImage& expected) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      n += expected.pixel(x, y) != kLeftOut && a.pixel(x, y) != expected.pixel(x, y);
  return n;
}

TEST(RoundedClip, OnlyWhatComesNearItsEdgesOrIntoItsCornersIsCutByIt) {
  const ClipNode clip{{{10, 20}, {100.5f, 60}}, {8, 8, 0, 4}, -1};
  struct Case {
    const char* what;
    Bounds painted;
    bool cut;
  };
  const Case cases[] = {
      {"well inside", {{30, 35}, {50, 20}}, false},
      {"a row from edge to edge, a pixel in", {{19, 30}, {81, 10}}, false},
      {"within a pixel of the left edge", {{10.5f, 40}, {20, 10}}, true},
      {"within a pixel of the bottom edge", {{40, 60}, {20, 19.5f}}, true},
      {"across the right edge", {{100, 40}, {20, 10}}, true},
      {"into the top left corner", {{15, 25}, {20, 10}}, true},
      {"beside the top left corner", {{20, 25}, {20, 10}}, false},
      {"into the bottom left corner", {{12, 72}, {10, 6}}, true},
      {"the square bottom right corner", {{100, 70}, {9, 9}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(qt::clip_cuts(clip, c.painted), c.cut) << c.what;
  const ClipNode square{{{10, 20}, {100, 60}}, {}, -1};
  EXPECT_TRUE(qt::clip_cuts(square, {{30, 35}, {50, 20}})) << "a rectangle clip is kept";
}

TEST(RoundedClip, ContentClearOfTheCornersIsPaintedAsTheRoundedClipPaintsIt) {
  test::TestApp t;
  const QSize size(240, 180);
  for (const Point at : {Point{20, 20}, Point{20.5f, 20.25f}, Point{31.75f, 17.5f}}) {
    SCOPED_TRACE(testing::Message() << "a card at " << at.x << ", " << at.y);
    const QImage expected = reference(t.app(), at.x, at.y, size);
    const Scene scene = card(t.app(), at.x, at.y);
    QImage whole(size, QImage::Format_RGB32);
    whole.fill(kGround);
    {
      QPainter p(&whole);
      qt::paint_scene(scene, p);
    }
    EXPECT_EQ(differing(whole, expected), 0) << "painted whole";
    QImage store(size, QImage::Format_RGB32);
    store.fill(QColor(0xff, 0x00, 0xff));
    const std::vector<Bounds> damage = {
        {{0, 0}, {240, 60}}, {{0, 60}, {120, 120}}, {{120, 60}, {120, 120}}};
    {
      QPainter p(&store);
      qt::paint_scene(scene, p, &damage, kGround);
    }
    EXPECT_EQ(differing(store, expected), 0) << "painted in damaged rectangles";
    // Small rectangles inside a card on whole pixels, over the card's box and rows that
    // reach its corners, and one across its top edge: each paints what the whole painting
    // does there.
    if (at.x != std::floor(at.x) || at.y != std::floor(at.y)) continue;
    const std::vector<Bounds> small = {{{at.x + 40, at.y + 40}, {30, 20}},
                                       {{at.x + 2, at.y + 14}, {24, 8}},
                                       {{at.x + 55, at.y - 4}, {30, 10}}};
    QImage parts(size, QImage::Format_RGB32);
    parts.fill(QColor(0xff, 0x00, 0xff));
    {
      QPainter p(&parts);
      qt::paint_scene(scene, p, &small, kGround);
    }
    int wrong = 0;
    for (const Bounds& b : small) {
      // The pixels wholly inside the rectangle.
      for (int y = int(std::ceil(b.top())); y < int(std::floor(b.bottom())); ++y)
        for (int x = int(std::ceil(b.left())); x < int(std::floor(b.right())); ++x)
          wrong += parts.pixel(x, y) != whole.pixel(x, y);
    }
    EXPECT_EQ(wrong, 0) << "painted in small rectangles";
  }
}

}  // namespace
