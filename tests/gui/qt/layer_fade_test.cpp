// A fading layer is played by the window on its presents, without a frame drawn: its
// opacity and offset follow the fade, the rectangles it repaints bring the store to what a
// whole repaint shows at each step, it ends in place, and a fade that closes has its view
// drawn once more when it has faded out.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>

#include "gui/element.h"
#include "gui/qt/painter.h"
#include "gui/scene.h"
#include "gui/test.h"

namespace {

using namespace gui;
using gui::test::TestApp;
using gui::test::TestWindow;

const QColor kClear(0x18, 0x19, 0x18);

// A card that fades in, sliding up from 8 px below its place, and fades out once closed.
struct Card {
  LayerFade fade;
  int renders = 0;
  AnyElement render(Window&, Context<Card>&) {
    ++renders;
    return div()
        .size_full()
        .bg(rgb(0x202020))
        .child(div()
                   .absolute()
                   .left(px(40))
                   .top(px(40))
                   .w(px(60))
                   .h(px(30))
                   .rounded(px(4))
                   .bg(rgb(0xff0000))
                   .child(div().size(px(10)).bg(rgb(0x00ff00)))
                   .fade(fade));
  }
};

QImage whole(const Scene& scene) {
  QImage img(200, 120, QImage::Format_RGB32);
  img.fill(kClear);
  QPainter p(&img);
  qt::paint_scene(scene, p);
  return img;
}

int differing(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

// The card's layer in the window's last scene.
const LayerNode& card_layer(TestWindow& w) {
  for (const LayerNode& l : w.window().scene().layers)
    if (l.fade) return l;
  static const LayerNode none;
  return none;
}

TEST(LayerFade, AFadeIsPlayedOnPresentsAloneAndEndsInPlace) {
  TestApp t;
  const Instant opened = t.app().now();
  auto card = t.app().create<Card>([&](Context<Card>&) {
    return Card{LayerFade{opened, milliseconds(100), ease_out_quint, {0, 8}}};
  });
  auto w = t.open_window([card](Window&, App&) { return AnyView(card); }, {200, 120});
  QImage store = whole(w.window().scene());
  const uint64_t frames = w.window().frames_drawn();
  EXPECT_EQ(card_layer(w).opacity, 0.f);
  EXPECT_EQ(card_layer(w).offset, (Point{0, 8}));
  int presents = 0;
  for (int ms = 16; ms <= 160; ms += 16) {
    SCOPED_TRACE(testing::Message() << ms << " ms in");
    const int before = w.platform().presented;
    t.advance_clock(milliseconds(16));
    if (w.window().needs_redraw()) w.window().draw_changes();
    const float e = ease_out_quint(std::min(1.f, ms / 100.f));
    EXPECT_NEAR(card_layer(w).opacity, e, 1e-5);
    EXPECT_EQ(card_layer(w).offset, (Point{0, std::round(8 * (1 - e))}));
    if (w.platform().presented > before) {
      ++presents;
      QPainter p(&store);
      qt::paint_scene(w.window().scene(), p, &w.platform().damage, kClear);
    }
    ASSERT_EQ(differing(store, whole(w.window().scene())), 0);
  }
  EXPECT_EQ(w.window().frames_drawn(), frames);
  EXPECT_EQ(card.read(t.app()).renders, 1);
  EXPECT_GE(presents, 5);
  // In place and whole once it is over, and nothing more to present.
  EXPECT_FALSE(w.window().needs_redraw());
  EXPECT_EQ(w.pixel({70, 55}), 0xFFFF0000u);
  EXPECT_EQ(w.pixel({45, 45}), 0xFF00FF00u);
}

TEST(LayerFade, AFadeThatClosesDrawsItsViewOnceItHasFadedOut) {
  TestApp t;
  const Instant opened = t.app().now() - milliseconds(500);
  auto card = t.app().create<Card>([&](Context<Card>&) {
    LayerFade fade{opened, milliseconds(100), ease_out_quint, {0, 8}};
    fade.closed = opened + milliseconds(500);
    fade.out = milliseconds(80);
    return Card{fade};
  });
  auto w = t.open_window([card](Window&, App&) { return AnyView(card); }, {200, 120});
  EXPECT_EQ(card_layer(w).opacity, 1.f);
  const uint64_t frames = w.window().frames_drawn();
  for (int ms = 16; ms < 80; ms += 16) {
    t.advance_clock(milliseconds(16));
    if (w.window().needs_redraw()) w.window().draw_changes();
    EXPECT_EQ(w.window().frames_drawn(), frames) << ms << " ms after it closed";
    EXPECT_LT(card_layer(w).opacity, 1.f);
    EXPECT_GT(card_layer(w).opacity, 0.f);
  }
  t.advance_clock(milliseconds(16));
  if (w.window().needs_redraw()) w.window().draw_changes();
  // The last present found it faded out and asked for a frame, which the view draws.
  t.run_until_parked();
  if (w.window().needs_redraw()) w.window().draw_changes();
  EXPECT_EQ(w.window().frames_drawn(), frames + 1);
  EXPECT_EQ(w.pixel({70, 55}), 0xFF202020u);
}

}  // namespace
