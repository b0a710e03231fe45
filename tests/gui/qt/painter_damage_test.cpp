// Repainting the damaged rectangles of a backing store: each rectangle comes out as a
// whole repaint gives it, whether an opaque box above covers it (what lies under the box
// and the clear are skipped) or only a box that lets something through does.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>
#include <vector>

#include "gui/qt/painter.h"
#include "gui/scene.h"
#include "gui/style.h"

namespace {

gui::Primitive box(gui::Bounds bounds, gui::Hsla color) {
  gui::Quad quad;
  quad.bounds = bounds;
  quad.background = color;
  return gui::Primitive{quad};
}

// The window's background, a red square, then the box over the damage as the case makes it.
gui::Scene scene_with(bool background,
                      const std::function<void(gui::Scene&, gui::Primitive&)>& make) {
  gui::Scene scene;
  if (background) scene.primitives.push_back(box({{0, 0}, {60, 40}}, gui::rgb(0x202428)));
  scene.primitives.push_back(box({{10, 10}, {20, 20}}, gui::rgb(0xff0000)));
  gui::Primitive cover = box({{5, 5}, {40, 30}}, gui::rgb(0x3366cc));
  make(scene, cover);
  scene.primitives.push_back(cover);
  return scene;
}

TEST(PainterDamage, ARepaintedRectangleMatchesAWholePaint) {
  using Make = std::function<void(gui::Scene&, gui::Primitive&)>;
  struct Case {
    const char* what;
    Make make;
  };
  const Case cases[] = {
      {"an opaque box", [](gui::Scene&, gui::Primitive&) {}},
      {"a translucent box",
       [](gui::Scene&, gui::Primitive& p) {
         std::get<gui::Quad>(p.kind).background = gui::rgb(0x3366cc).with_alpha(0.5f);
       }},
      {"a box at half opacity", [](gui::Scene&, gui::Primitive& p) { p.opacity = 0.5f; }},
      {"a rounded box",
       [](gui::Scene&, gui::Primitive& p) {
         std::get<gui::Quad>(p.kind).radii = {9, 9, 9, 9};
       }},
      {"a box in a fading layer",
       [](gui::Scene& s, gui::Primitive& p) {
         s.layers = {{0.5f, -1}};
         p.layer = 0;
       }},
      {"a box under a rounded clip",
       [](gui::Scene& s, gui::Primitive& p) {
         s.clips = {{{{6, 6}, {38, 28}}, {12, 12, 12, 12}, -1}};
         p.clip = 0;
       }},
      {"a box on part pixels",
       [](gui::Scene&, gui::Primitive& p) {
         std::get<gui::Quad>(p.kind).bounds = {{7.5f, 7.5f}, {20.25f, 20}};
       }},
  };
  const QColor clear(0x18, 0x19, 0x18);
  const gui::Bounds damage{{8, 8}, {30, 20}};
  for (const Case& c : cases)
    for (const bool background : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.what << (background ? "" : " without a background"));
      const gui::Scene scene = scene_with(background, c.make);
      QImage whole(60, 40, QImage::Format_ARGB32_Premultiplied);
      whole.fill(clear);
      {
        QPainter p(&whole);
        gui::qt::paint_scene(scene, p);
      }
      // The store holds another frame's pixels: all of the damage must be painted over.
      QImage store(60, 40, QImage::Format_ARGB32_Premultiplied);
      store.fill(QColor(0xff, 0x00, 0xff));
      {
        QPainter p(&store);
        const std::vector<gui::Bounds> only = {damage};
        gui::qt::paint_scene(scene, p, &only, clear);
      }
      for (int y = 8; y < 28; ++y)
        for (int x = 8; x < 38; ++x)
          ASSERT_EQ(store.pixel(x, y), whole.pixel(x, y)) << "at " << x << ", " << y;
      EXPECT_EQ(store.pixel(2, 2), QColor(0xff, 0x00, 0xff).rgba());  // outside: untouched
    }
}

}  // namespace
