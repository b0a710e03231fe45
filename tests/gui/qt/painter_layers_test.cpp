// Translucent layers painted through their offscreen images: a layer's content lands
// where it was drawn, nested opacities multiply, and a layer of opacity 0 paints
// nothing, at every pixel ratio and when only a damaged part is repainted.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "gui/qt/painter.h"
#include "gui/scene.h"
#include "gui/style.h"
#include "support/pixels.h"

namespace {

gui::Primitive box(gui::Bounds b, float radius, gui::Hsla colour, int layer) {
  gui::Quad q;
  q.bounds = b;
  q.radii = gui::Corners<float>::all(radius);
  q.background = colour;
  gui::Primitive prim{q};
  prim.layer = layer;
  return prim;
}

// A white square from device pixel (20, 10), 6 device pixels wide, in layer `layer`.
gui::Primitive square(int layer, qreal ratio) {
  return box({{static_cast<float>(20 / ratio), static_cast<float>(10 / ratio)},
              {static_cast<float>(6 / ratio), static_cast<float>(6 / ratio)}},
             0, gui::white(), layer);
}

TEST(PainterLayers, ContentLandsInPlaceWithItsOpacity) {
  struct Case {
    const char* what;
    std::vector<gui::LayerNode> layers;
    int layer;
    int alpha;  // of the square's pixels
  };
  const Case cases[] = {
      {"one layer at half", {{0.5f, -1}}, 0, 128},
      {"nested layers multiply", {{0.5f, -1}, {0.5f, 0}}, 1, 64},
      {"a layer of opacity 0", {{0.0f, -1}}, 0, 0},
      {"inside a layer of opacity 0", {{0.0f, -1}, {0.5f, 0}}, 1, 0},
      {"a layer at full opacity", {{1.0f, -1}}, 0, 255},
      {"a full layer inside a half one", {{0.5f, -1}, {1.0f, 0}}, 1, 128},
      {"a half layer inside a full one", {{1.0f, -1}, {0.5f, 0}}, 1, 128},
  };
  for (const Case& c : cases)
    for (const qreal ratio : {1.0, 2.0})
      for (const bool damaged : {false, true}) {
        SCOPED_TRACE(testing::Message()
                     << c.what << " at " << ratio << (damaged ? " damaged" : ""));
        gui::Scene scene;
        scene.layers = c.layers;
        scene.primitives.push_back(square(c.layer, ratio));
        QImage target(40, 30, QImage::Format_ARGB32_Premultiplied);
        target.setDevicePixelRatio(ratio);
        target.fill(Qt::transparent);
        const std::vector<gui::Bounds> only = {{{0, 0}, {static_cast<float>(30 / ratio), 30}}};
        {
          QPainter p(&target);
          gui::qt::paint_scene(scene, p, damaged ? &only : nullptr);
        }
        EXPECT_NEAR(qAlpha(target.pixel(22, 12)), c.alpha, 2);
        EXPECT_NEAR(qAlpha(target.pixel(25, 15)), c.alpha, 2);
        EXPECT_EQ(qAlpha(target.pixel(19, 12)), 0);
        EXPECT_EQ(qAlpha(target.pixel(22, 9)), 0);
        EXPECT_EQ(qAlpha(target.pixel(26, 16)), 0);
      }
}

// Layer images are kept for the next frame: one that comes back must start empty, or
// the last frame's content would show through the new one.
TEST(PainterLayers, AKeptLayerImageStartsEmpty) {
  QImage target(40, 30, QImage::Format_ARGB32_Premultiplied);
  for (const bool second : {false, true}) {
    gui::Scene scene;
    scene.layers = {{0.5f, -1}};
    gui::Primitive prim = square(0, 1.0);
    // White first, then the same square half transparent in the same layer size.
    if (second) std::get<gui::Quad>(prim.kind).background = gui::white().with_alpha(0.5f);
    scene.primitives.push_back(prim);
    target.fill(Qt::transparent);
    QPainter p(&target);
    gui::qt::paint_scene(scene, p);
  }
  EXPECT_NEAR(qAlpha(target.pixel(22, 12)), 64, 2);
}

// A layer that shrinks a little reuses the larger image of the frame before: only its
// own area of that image is cleared and drawn, and nothing of the old frame shows, inside
// the new area or beside it.
TEST(PainterLayers, AKeptLargerImageServesASmallerLayerWithNothingOfTheOldFrame) {
  auto white_box = [](float x, float y, float w, float h) {
    gui::Quad quad;
    quad.bounds = {{x, y}, {w, h}};
    quad.background = gui::white();
    gui::Primitive prim{quad};
    prim.layer = 0;
    return prim;
  };
  QImage target(40, 30, QImage::Format_ARGB32_Premultiplied);
  for (const bool second : {false, true}) {
    gui::Scene scene;
    scene.layers = {{0.5f, -1}};
    if (!second) {
      scene.primitives.push_back(white_box(2, 2, 30, 24));
    } else {
      scene.primitives.push_back(white_box(4, 4, 4, 4));
      scene.primitives.push_back(white_box(28, 22, 4, 4));
    }
    target.fill(Qt::transparent);
    QPainter p(&target);
    gui::qt::paint_scene(scene, p);
  }
  EXPECT_NEAR(qAlpha(target.pixel(5, 5)), 128, 2);
  EXPECT_NEAR(qAlpha(target.pixel(30, 24)), 128, 2);
  EXPECT_EQ(qAlpha(target.pixel(15, 14)), 0);  // inside the new area, white before
  EXPECT_EQ(qAlpha(target.pixel(3, 3)), 0);    // left of and above it
  EXPECT_EQ(qAlpha(target.pixel(33, 27)), 0);  // right of and below it
}

}  // namespace

namespace {

using test_support::worst_difference;

// A translucent layer whose primitives lie apart (a list's row as it enters: its icon, its
// label, its details) is painted straight at its opacity, with the group's pixels within
// rounding; one whose primitives overlap stays a group, with the same pixels.
TEST(PainterLayers, ALayerOfPrimitivesApartPaintsStraightWithTheGroupsPixels) {
  struct Case {
    const char* what;
    std::vector<gui::Primitive> prims;
    int most;  // levels apart
  };
  const Case cases[] = {
      {"apart",
       {box({{4.5f, 3.25f}, {14, 14}}, 3, gui::rgb(0x8fc2e8), 0),
        box({{24.5f, 3.25f}, {120, 16}}, 4, gui::rgba(0xe0e0e0c0), 0),
        box({{150, 5}, {40, 12}}, 0, gui::rgb(0x9a9a99), 0)},
       2},
      {"overlapping",
       {box({{4.5f, 3.25f}, {60, 14}}, 3, gui::rgb(0x8fc2e8), 0),
        box({{24.5f, 3.25f}, {120, 16}}, 4, gui::rgba(0xe0e0e0c0), 0)},
       0},
  };
  for (const Case& c : cases)
    for (const qreal ratio : {1.0, 2.0})
      for (const float opacity : {0.37f, 0.8f}) {
        SCOPED_TRACE(testing::Message() << c.what << " at " << ratio << ", " << opacity);
        gui::Scene scene;
        scene.layers = {{opacity, -1}};
        scene.primitives.push_back(box({{0, 0}, {200, 24}}, 0, gui::rgb(0x1c1d1f), -1));
        for (const gui::Primitive& p : c.prims) scene.primitives.push_back(p);
        QImage target(int(200 * ratio), int(24 * ratio), QImage::Format_RGB32);
        target.setDevicePixelRatio(ratio);
        target.fill(Qt::black);
        {
          QPainter p(&target);
          gui::qt::paint_scene(scene, p);
        }
        const QImage group =
            test_support::composited_plainly(scene, 0, {200, 24}, ratio, Qt::black);
        EXPECT_LE(worst_difference(target, group), c.most);
      }
}

}  // namespace
