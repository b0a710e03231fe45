// A scrolled view's frame moves the pixels of its clip and repaints only what the move does
// not bring: a backing store that keeps the last frame, moved and repainted that way, holds
// what a whole repaint of the new frame gives, pixel for pixel, whatever else lies over,
// under or inside the clip.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <cmath>
#include <string>
#include <vector>

#include "gui/element.h"
#include "gui/qt/painter.h"
#include "gui/qt/test_platform.h"
#include "gui/scene.h"
#include "gui/test.h"

namespace {

using namespace gui;
using gui::test::TestApp;

const QColor kClear(0x18, 0x19, 0x18);

// What the list view draws besides its lines.
struct Extras {
  bool band = false;          // a highlight under one line, outside the clip, moving with it
  bool fixed_inside = false;  // a mark inside the clip that stays where it is
  bool popup = false;         // an opaque card over part of the clip, with a shadow
  bool proportional = false;  // lines in a proportional font, drawn from rasters
};

// Lines of text in a clip on fractional pixels, scrolled by `offset`.
struct List {
  float offset = 0;
  Extras extras;
  AnyElement render(Window&, Context<List>&) {
    const float off = offset;
    const Extras ex = extras;
    return canvas([](Bounds, PaintContext&, App&) { return std::any(); },
                  [off, ex](Bounds b, std::any&, PaintContext& cx, App& app) {
                    paint_list(b, off, ex, cx, app);
                  })
        .size_full();
  }

  static void paint_list(Bounds b, float off, const Extras& ex, PaintContext& cx, App& app) {
    constexpr float kLine = 18;
    const Bounds clip{{20.5f, 10.25f}, {250.25f, 360.5f}};
    Quad ground;
    ground.bounds = b;
    ground.background = rgb(0x1e1f1e);
    cx.paint_quad(ground);
    if (ex.band) {
      Quad band;
      band.bounds = {{0, clip.top() + 3 * kLine - off}, {b.size.width, kLine}};
      band.background = rgba(0xffffff10);
      cx.paint_quad(band);
    }
    cx.push_clip(clip, {});
    Font font{ex.proportional ? "DejaVu Sans" : "DejaVu Sans Mono"};
    for (int i = 0; i < 60; ++i) {
      const float y = clip.top() + 2 + static_cast<float>(i) * kLine - off;
      if (y + kLine < clip.top() || y > clip.bottom()) continue;
      const std::string text =
          "line " + std::to_string(i) + " of the list, {x} = " + std::to_string(i * 37 % 101) + ";";
      TextRun run;
      run.len = text.size();
      run.font = font;
      run.color = i % 3 ? rgb(0xd5bd83) : rgb(0x7da5cf);
      auto line = app.text_system().shape_line(text, 13, {run});
      cx.paint_text(TextPrim{line, nullptr, {24.75f, y}, kLine});
      if (i % 5 == 0) {
        Quad mark;
        mark.bounds = {{180.25f, y + 2.5f}, {40, kLine - 5}};
        mark.background = rgba(0x3366cc66);
        mark.radii = Corners<float>::all(3);
        cx.paint_quad(mark);
      }
    }
    if (ex.fixed_inside) {
      Quad mark;
      mark.bounds = {{200, 60.5f}, {30, 30}};
      mark.background = rgb(0xcc3333);
      cx.paint_quad(mark);
    }
    cx.pop_clip();
    if (ex.popup) {
      cx.paint_shadows({{150, 90}, {90, 50}}, Corners<float>::all(6),
                       {BoxShadow{rgba(0x00000080), {0, 4}, 12, 0}});
      Quad card;
      card.bounds = {{150, 90}, {90, 50}};
      card.background = rgb(0x2a2b2a);
      card.radii = Corners<float>::all(6);
      card.border_widths = Edges<float>::all(1);
      card.border_color = rgb(0x444444);
      cx.paint_quad(card);
    }
  }
};

QImage whole(const Scene& scene, QSize size) {
  QImage img(size, QImage::Format_RGB32);
  img.fill(kClear);
  QPainter p(&img);
  qt::paint_scene(scene, p);
  return img;
}

// Moves the pixels of `move.area` by `move.by` inside the area, as a backing store scrolls.
void move_pixels(QImage& store, const PixelMove& move) {
  const QRect area(static_cast<int>(move.area.left()), static_cast<int>(move.area.top()),
                   static_cast<int>(move.area.size.width), static_cast<int>(move.area.size.height));
  const QImage copy = store.copy(area);
  QPainter p(&store);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.setClipRect(area);
  p.drawImage(area.topLeft() + QPoint(static_cast<int>(move.by.x), static_cast<int>(move.by.y)),
              copy);
}

int differing(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

float area_of(const std::vector<Bounds>& rects) {
  float sum = 0;
  for (const Bounds& r : rects) sum += r.size.width * r.size.height;
  return sum;
}

TEST(MovedDamage, AScrolledClipRepaintedOverItsMovedPixelsMatchesAWholeRepaint) {
  struct Case {
    const char* what;
    Extras extras;
  };
  const Case cases[] = {
      {"lines alone", {}},
      {"a band under a line, outside the clip", {.band = true}},
      {"a mark inside the clip that stays", {.fixed_inside = true}},
      {"a card over the clip", {.popup = true}},
      {"lines from rasters", {.proportional = true}},
      {"all of it", {true, true, true, true}},
  };
  // Whole lines and parts of one down, then up; a fractional step moves nothing.
  const float steps[] = {18, 36, 5, -23, 54, 1.5f, -0.5f, 90};
  const QSize size(300, 400);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestApp t;
    auto list = t.app().create<List>([&](Context<List>&) { return List{0, c.extras}; });
    auto w = t.open_window([&](Window&, App&) { return AnyView(list); },
                           {float(size.width()), float(size.height())});
    QImage store = whole(w.window().scene(), size);
    int moves = 0;
    for (float step : steps) {
      SCOPED_TRACE(testing::Message() << "a step of " << step);
      list.update(t.app(), [step](List& l, Context<List>& cx) {
        l.offset += step;
        cx.notify();
      });
      t.run_until_parked();
      const auto& pw = w.platform();
      if (pw.moved) {
        ++moves;
        EXPECT_EQ(pw.moved->by, (Point{0, -step}));
        move_pixels(store, *pw.moved);
        // The move brings most of the clip: what is painted is far less than it.
        EXPECT_LT(area_of(pw.damage),
                  0.75f * pw.moved->area.size.width * pw.moved->area.size.height);
      } else {
        EXPECT_NE(std::floor(step), step) << "a whole-pixel step moves the clip's pixels";
      }
      {
        QPainter p(&store);
        qt::paint_scene(w.window().scene(), p, &pw.damage, kClear);
      }
      const QImage expected = whole(w.window().scene(), size);
      ASSERT_EQ(differing(store, expected), 0);
    }
    EXPECT_EQ(moves, 6);
  }
}

// A move needs lines that moved alike: a view whose lines change as well as move, or a
// frame that changes only a few primitives, repaints as before without moving anything.
TEST(MovedDamage, AFrameWithoutMovedLinesMovesNothing) {
  TestApp t;
  auto list = t.app().create<List>([](Context<List>&) { return List{}; });
  auto w = t.open_window([&](Window&, App&) { return AnyView(list); }, {300, 200});
  list.update(t.app(), [](List& l, Context<List>& cx) {
    l.extras.popup = true;
    cx.notify();
  });
  t.run_until_parked();
  EXPECT_FALSE(w.platform().moved);
  EXPECT_FALSE(w.platform().damage.empty());
}

// The real window's store, scrolled by the toolkit and repainted where the frame says,
// shows what a whole repaint of the frame shows.
TEST(MovedDamage, TheWindowsStoreShowsTheScrolledFrameAsAWholeRepaintWould) {
  App app;
  test::use_qt_platform(app);
  auto list = app.create<List>([](Context<List>&) { return List{0, {true, true, true, false}}; });
  WindowOptions o;
  o.bounds = Bounds{{0, 0}, {300, 400}};
  o.title = "scroll";
  auto w = app.open_window(o, [&](Window&, App&) { return AnyView(list); });
  ASSERT_TRUE(w.ok());
  Window& window = **w;
  window.draw();
  test::process_window_system_events();
  auto* qw = dynamic_cast<QWindow*>(window.platform_window());
  ASSERT_TRUE(qw);
  for (float step : {18.f, 54.f, -36.f, 7.f}) {
    SCOPED_TRACE(testing::Message() << "a step of " << step);
    list.update(app, [step](List& l, Context<List>& cx) {
      l.offset += step;
      cx.notify();
    });
    window.draw();
    const QImage shown = QGuiApplication::primaryScreen()
                             ->grabWindow(qw->winId())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(300, 400));
    EXPECT_EQ(differing(shown, whole(window.scene(), shown.size())), 0);
  }
}

}  // namespace
