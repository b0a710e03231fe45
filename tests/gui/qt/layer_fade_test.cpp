// A fading layer is played by the window on its presents, without a frame drawn: its
// opacity and offset follow the fade, the rectangles it repaints bring the store to what a
// whole repaint shows at each step, it ends in place, and a fade that closes has its view
// drawn once more when it has faded out; and composited as the bands of it that hold
// something, over the box right under it alone, it paints what compositing it whole over
// every box under it paints.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <functional>

#include "gui/element.h"
#include "gui/qt/painter.h"
#include "gui/scene.h"
#include "gui/test.h"
#include "support/pixels.h"
#include "ui/assets.h"
#include "ui/icon.h"

namespace {

using namespace gui;
using gui::test::TestApp;
using gui::test::TestWindow;

const QColor kClear(0x18, 0x19, 0x18);

// A card that fades in, sliding up from 8 px below its place, and fades out once closed;
// with `shadows`, under a popup's deep shadow, whose bounds' margin is clear.
struct Card {
  LayerFade fade;
  int renders = 0;
  std::vector<BoxShadow> shadows = {};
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
                   .shadow(shadows)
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
  for (const bool shadowed : {false, true}) {
    SCOPED_TRACE(shadowed ? "under a shadow" : "plain");
    TestApp t;
    const Instant opened = t.app().now();
    auto card = t.app().create<Card>([&](Context<Card>&) {
      Card c{LayerFade{opened, milliseconds(100), ease_out_quint, {0, 8}}};
      if (shadowed) c.shadows = {BoxShadow{rgba(0x00000080), {0, 14}, 36, -6}};
      return c;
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
      // Its opacity follows the ease until what it draws is what it ends with.
      if (opacity_step(e) < 256)
        EXPECT_NEAR(card_layer(w).opacity, e, 1e-5);
      else
        EXPECT_EQ(opacity_step(card_layer(w).opacity), 256);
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
}

// The tail of an entrance's ease that moves its opacity within the last step and its offset
// within its place's pixels draws nothing new: the window asks for no present for it, and
// what it shows is what it ends with.
TEST(LayerFade, AnEntranceWakesTheWindowNoMoreOnceItDrawsWhatItEndsWith) {
  TestApp t;
  const Instant opened = t.app().now();
  auto card = t.app().create<Card>([&](Context<Card>&) {
    return Card{LayerFade{opened, milliseconds(100), ease_out_quint, {0, 8}}};
  });
  auto w = t.open_window([card](Window&, App&) { return AnyView(card); }, {200, 120});
  QImage store = whole(w.window().scene());
  bool ended = false;  // what it draws is what it ends with
  for (int ms = 16; ms < 100; ms += 16) {
    SCOPED_TRACE(testing::Message() << ms << " ms in");
    const int requested = w.platform().frames_requested;
    const int presented = w.platform().presented;
    t.advance_clock(milliseconds(16));
    if (w.window().needs_redraw()) w.window().draw_changes();
    if (ended) {
      EXPECT_EQ(w.platform().frames_requested, requested);
      EXPECT_EQ(w.platform().presented, presented);
      continue;
    }
    if (w.platform().presented > presented) {
      QPainter p(&store);
      qt::paint_scene(w.window().scene(), p, &w.platform().damage, kClear);
    }
    ended = opacity_step(card_layer(w).opacity) == 256 && card_layer(w).offset == Point{};
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(differing(store, whole(w.window().scene())), 0);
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

float linear(float t) {
  return t;
}

// A panel in a window, and in it a layer fading in over 100 ms: text, a box, and a
// rounded box whose corners and colour are translucent. The panel is shorter than the
// window, so the window's own box shows under the rectangle a present repaints. Under the
// layer, the panel holds boxes alone, or lines of text and a caret, and a spinner.
struct Pane {
  LayerFade fade;
  float left = 30, top = 20;  // of the layer's content, in the panel
  bool text_under = false;
  bool caret_slides = false;  // the caret under the layer slides into place as it fades
  bool spins = false;         // a spinner under the layer turns as it fades
  bool over = false;          // a box above the layer, over a part of it
  bool footer = false;        // a see-through bar above the layer, across its foot
  bool beside = false;        // a box under the layer's edge, in the panel, beside it
  bool clipped = false;       // the layer in a box of its own size that clips it
  std::string under = "under the layer";
  AnyElement render(Window&, Context<Pane>& cx) {
    const EntityId owner = cx.entity_id();
    const Point at{left, top};
    std::optional<CaretSlide> slide;
    if (caret_slides) slide = CaretSlide{{}, {-24, 0}, fade.opened, milliseconds(90)};
    auto panel = div().absolute().left(px(10)).top(px(10)).w(px(180)).h(px(90)).bg(rgb(0x202124));
    if (beside) panel.child(div().absolute().left(px(2)).top(px(2)).size(px(12)).bg(rgb(0x50c060)));
    if (text_under)
      panel
          .child(div()
                     .absolute()
                     .left(px(left - 10))
                     .top(px(top - 5))
                     .child(div().child(under + " one"))
                     .child(div().child(under + " two"))
                     .child(div().child(under + " three")))
          .child(div()
                     .absolute()
                     .left(px(left + 60))
                     .top(px(top + 30))
                     .child(spins ? ui::icon::spinner("under-spin", 12) : AnyElement(div())))
          .child(canvas([](Bounds, PaintContext&, App&) { return std::any(); },
                        [owner, at, slide](Bounds b, std::any&, PaintContext& pcx, App&) {
                          Quad q;
                          q.bounds = {{b.origin.x + at.x + 20, b.origin.y + at.y + 4}, {2, 16}};
                          q.background = rgb(0xFFFFFF);
                          pcx.paint_caret(q, owner, true, slide);
                        })
                     .absolute()
                     .size_full());
    auto layer = div()
                     .absolute()
                     .left(px(left))
                     .top(px(top))
                     .w(px(150))
                     .h(px(60))
                     .child(div().child("int value = 42;"))
                     .child(div().w(px(20)).h(px(8)).bg(rgb(0x3070d0)))
                     .child(div().w(px(40)).h(px(16)).rounded(px(6)).bg(rgba(0xe0803080)))
                     .fade(fade);
    if (clipped)
      layer =
          div().absolute().left(px(left)).top(px(top)).w(px(150)).h(px(60)).overflow_hidden().child(
              std::move(layer).left(px(0)).top(px(0)));
    return div()
        .size_full()
        .bg(rgb(0x181918))
        .child(std::move(panel)
                   .child(std::move(layer))
                   .child(over ? div()
                                     .absolute()
                                     .left(px(left + 90))
                                     .top(px(top + 10))
                                     .size(px(12))
                                     .bg(rgb(0x50c060))
                               : div())
                   .child(footer ? div()
                                       .absolute()
                                       .left(px(0))
                                       .top(px(top + 50))
                                       .w(px(200))
                                       .h(px(30))
                                       .bg(rgba(0x40608080))
                                 : div()));
  }
};

// A fading layer in the pane, as a case of the tests below.
struct Case {
  const char* name;
  int ms;              // into the fade when painted
  Point slide;         // where it starts from its place
  float left, top;     // of its content in the panel
  bool caret = false;  // one in the layer, hidden when its picture is drawn, then shown
  bool text_under = false;
  bool blinks = false;   // the caret under the layer blinking as the layer fades
  bool redrawn = false;  // a frame drawn half way, with other text under the layer
  bool slides = false;   // the caret under the layer sliding as the layer fades
  bool spins = false;    // a spinner under the layer turning as the layer fades
  bool over = false;     // a box painted above the layer, over a part of it
  bool footer = false;   // a see-through bar painted above the layer, across its foot
  bool beside = false;   // a box beside the layer, over the panel's box under it
  bool clipped = false;  // the layer clipped to its own box, smaller than the panel's
};
const Case kCases[] = {
    {"at opacity 0", 0, {0, 0}, 30, 20},
    {"at opacity 0.5", 50, {0, 0}, 30, 20},
    {"at opacity 1", 100, {0, 0}, 30, 20},
    {"moved", 50, {0, 8}, 30, 20},
    {"partly off the window", 50, {6, 8}, 120, 60},
    {"past the window's left edge", 50, {-100, 0}, 30, 20},
    {"with a caret shown after its picture was drawn", 50, {0, 8}, 30, 20, true},
    {"over text, at opacity 0", 0, {0, 0}, 30, 20, false, true},
    {"over text, to opacity 0.5", 50, {0, 0}, 30, 20, false, true},
    {"over text, moved to opacity 1", 100, {0, 8}, 30, 20, false, true},
    {"over text, partly off the window", 100, {6, 8}, 120, 60, false, true},
    {"over text and a caret blinking under it", 100, {0, 8}, 30, 20, false, true, true},
    {"over text, its frame drawn anew half way", 100, {0, 8}, 30, 20, false, true, false, true},
    {"over text and a caret sliding under it",
     100,
     {0, 8},
     30,
     20,
     false,
     true,
     false,
     false,
     true},
    {"over text and a spinner turning under it",
     100,
     {0, 8},
     30,
     20,
     false,
     true,
     false,
     false,
     false,
     true},
    {"over text, under a box", 100, {0, 8}, 30, 20, false, true, false, false, false, false, true},
    {"under a bar across its foot",
     100,
     {0, 8},
     30,
     20,
     false,
     false,
     false,
     false,
     false,
     false,
     false,
     true},
    {.name = "beside a box over the one under it",
     .ms = 100,
     .slide = {0, 8},
     .left = 30,
     .top = 20,
     .beside = true},
    {.name = "clipped to its own box",
     .ms = 100,
     .slide = {0, 8},
     .left = 30,
     .top = 20,
     .clipped = true},
};

// The pane of a case, its layer fading in from now.
Entity<Pane> make_pane(TestApp& t, const Case& c) {
  const Instant opened = t.app().now();
  return t.app().create<Pane>([&](Context<Pane>&) {
    return Pane{LayerFade{opened, milliseconds(100), linear, c.slide},
                c.left,
                c.top,
                c.text_under,
                c.slides,
                c.spins,
                c.over,
                c.footer,
                c.beside,
                c.clipped};
  });
}

// What the display server does with a step left to it: what lies under the layer copied
// from its backdrop (or as painted, the box under the picture filled), then the picture
// blended over it inside the step's clips, as Qt blends it.
void composite_as_the_server(QImage& store, const qt::ServerBlend& b) {
  QPainter p(&store);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  if (b.under) p.drawImage(b.area.topLeft(), *b.under, b.area);
  p.fillRect(b.fill, QColor::fromRgba(b.fill_colour));
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  QRegion clip;
  for (const QRect& c : b.clips) clip += c;
  p.setClipRegion(clip);
  p.setOpacity(b.alpha / 256.0);
  p.drawImage(b.at, *b.picture, QRect(QPoint(0, 0), b.picture_used));
}

int fading_layer(const Scene& scene) {
  for (size_t l = 0; l < scene.layers.size(); ++l)
    if (scene.layers[l].fade) return int(l);
  return -1;
}

TEST(LayerFade, APictureCompositedLeanPaintsWhatCompositingItWholePaints) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TestApp t;
    auto pane = make_pane(t, c);
    auto w = t.open_window([pane](Window&, App&) { return AnyView(pane); }, {200, 120});
    // A present half way draws the layer's picture, which the later ones composite.
    for (int ms : {std::min(c.ms, 50), c.ms - std::min(c.ms, 50)}) {
      t.advance_clock(milliseconds(ms));
      if (w.window().needs_redraw()) w.window().draw_changes();
      QImage present(200, 120, QImage::Format_RGB32);
      QPainter p(&present);
      qt::paint_scene(w.window().scene(), p, nullptr, kClear);
    }
    Scene scene = w.window().scene();
    if (c.caret) {
      // Where nothing else of the layer paints, below its text.
      Primitive caret = scene.primitives.back();
      caret.kind = Quad{{{c.left + 120, c.top + 50}, {2, 8}}, {}, rgb(0xffffff), {}, {}};
      caret.blinks_with = 7;
      scene.primitives.push_back(caret);
      scene.painted.clear();
      scene.hidden_carets = {7};
      QImage present(200, 120, QImage::Format_RGB32);
      QPainter p(&present);
      qt::paint_scene(scene, p, nullptr, kClear);
      scene.hidden_carets.clear();
    }
    const QImage plainly =
        test_support::composited_plainly(scene, fading_layer(scene), {200, 120}, 1, kClear);
    // The whole window, and the rectangle of the pane a present repaints.
    const std::vector<Bounds> pane_area{Bounds{{10, 10}, {180, 105}}};
    for (const std::vector<Bounds>* only :
         {static_cast<const std::vector<Bounds>*>(nullptr), &pane_area}) {
      SCOPED_TRACE(only ? "the pane's rectangle" : "the whole window");
      QImage want(200, 120, QImage::Format_RGB32);
      want.fill(kClear);
      const QRect area = only ? QRect(10, 10, 180, 105) : want.rect();
      QPainter(&want).drawImage(area.topLeft(), plainly, area);
      QImage lean(200, 120, QImage::Format_RGB32);
      lean.fill(kClear);
      {
        QPainter p(&lean);
        qt::take_paint_counts();
        qt::paint_scene(scene, p, only, kClear);
      }
      if (c.ms > 0 && !c.text_under) EXPECT_GT(qt::take_paint_counts().boxes_around_pictures, 0u);
      EXPECT_EQ(differing(lean, want), 0);
      if (!only) continue;
      // The blend left to the display server, and the box under it filled there.
      QImage offloaded(200, 120, QImage::Format_RGB32);
      offloaded.fill(kClear);
      std::vector<qt::ServerBlend> blends;
      {
        QPainter p(&offloaded);
        qt::paint_scene(scene, p, only, kClear, &blends);
      }
      for (const qt::ServerBlend& b : blends) composite_as_the_server(offloaded, b);
      EXPECT_EQ(differing(offloaded, want), 0);
    }
  }
}

// A card fading in, partly off the window's right edge: in it, a box that clips text and
// a box of its own.
struct ClippedCard {
  LayerFade fade;
  AnyElement render(Window&, Context<ClippedCard>&) {
    return div()
        .size_full()
        .bg(rgb(0x181918))
        .child(div()
                   .absolute()
                   .left(px(130))
                   .top(px(30))
                   .w(px(110))
                   .h(px(60))
                   .bg(rgb(0x303846))
                   .child(div()
                              .w(px(90))
                              .h(px(24))
                              .rounded(px(5))
                              .overflow_hidden()
                              .bg(rgb(0x405060))
                              .child(div().child("int kept = picture(of, a, layer);"))
                              .child(div().w(px(80)).h(px(8)).bg(rgb(0xd0a040))))
                   .fade(fade));
  }
};

QImage painted(const Scene& scene, QSize size, qreal dpr) {
  QImage img(size * dpr, QImage::Format_RGB32);
  img.setDevicePixelRatio(dpr);
  img.fill(kClear);
  QPainter p(&img);
  qt::paint_scene(scene, p, nullptr, kClear);
  return img;
}

// The last primitive inside the fading layer of the kind `T`.
template <class T>
T* last_in_layer(Scene& scene) {
  T* found = nullptr;
  for (Primitive& prim : scene.primitives)
    if (prim.layer == fading_layer(scene))
      if (auto* v = std::get_if<T>(&prim.kind)) found = v;
  return found;
}

// A picture kept from an earlier frame is taken for a later frame's fading layer only
// when it paints the very same pixels there: the same frame again takes it, painting
// nothing of the layer, and so does one whose layer stands whole pixels over (an overlay
// opened again a step further into its slide); a frame that differs in one thing paints
// what a fresh painting paints.
TEST(LayerFade, APictureKeptFromAnEarlierFrameIsTakenOnlyWhereItPaintsTheSame) {
  struct KeyCase {
    const char* name;
    std::function<void(Scene&)> change;
    QSize first_window{200, 120};
    qreal dpr = 1;
    bool taken = false;
  };
  const KeyCase cases[] = {
      {"the same layer", [](Scene&) {}, {200, 120}, 1, true},
      {"a primitive's colour",
       [](Scene& s) { last_in_layer<Quad>(s)->background = rgb(0x40d0a0); }},
      {"a primitive's position", [](Scene& s) { last_in_layer<Quad>(s)->bounds.origin.x += 3; }},
      {"a clip's bounds",
       [](Scene& s) {
         for (ClipNode& clip : s.clips)
           if (clip.layer == fading_layer(s)) clip.bounds.size.width -= 30;
       }},
      {"the layer's place, whole pixels over",
       [](Scene& s) { s.layers[size_t(fading_layer(s))].offset.y += 2; },
       {200, 120},
       1,
       true},
      {"the layer's place, a part of a pixel over",
       [](Scene& s) { s.layers[size_t(fading_layer(s))].offset.y += 0.5f; }},
      // The card stood partly out of the window when its picture was drawn.
      {"the layer's place, showing what its picture left out",
       [](Scene& s) { s.layers[size_t(fading_layer(s))].offset.x -= 60; }},
      {"the window's size", [](Scene&) {}, {160, 120}},
      // First drawn in a window that cut the card's foot off: the rest of its slide shows
      // no more than the picture holds, or more.
      {"a taller window, the slide ending within what was drawn",
       [](Scene& s) { s.layers[size_t(fading_layer(s))].offset.y -= 2; },
       {200, 92},
       1,
       true},
      {"a taller window showing what was cut off", [](Scene&) {}, {200, 80}},
      {"the device pixel ratio", [](Scene&) {}, {200, 120}, 2},
  };
  TestApp t;
  const Instant opened = t.app().now();
  auto card = t.app().create<ClippedCard>([&](Context<ClippedCard>&) {
    return ClippedCard{LayerFade{opened, milliseconds(100), linear, {0, 8}}};
  });
  auto w = t.open_window([card](Window&, App&) { return AnyView(card); }, {200, 120});
  t.advance_clock(milliseconds(50));
  if (w.window().needs_redraw()) w.window().draw_changes();
  const Scene first = w.window().scene();
  ASSERT_GE(fading_layer(first), 0);
  ASSERT_GT(first.layers[size_t(fading_layer(first))].opacity, 0.f);
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    qt::release_idle_memory();
    painted(first, c.first_window, 1);
    Scene later = first;
    later.serial = next_scene_serial();
    later.painted.clear();
    c.change(later);
    qt::take_paint_counts();
    const QImage kept = painted(later, {200, 120}, c.dpr);
    EXPECT_EQ(qt::take_paint_counts().faded_primitives == 0, c.taken);
    qt::release_idle_memory();
    EXPECT_EQ(differing(kept, painted(later, {200, 120}, c.dpr)), 0);
  }
}

// Each present of the fade painted over what lies under the layer copied from its backdrop
// leaves the window as painting all of it again does, step by step; over boxes alone,
// which cost less to fill again than to copy, no backdrop is kept. A step left to the
// display server leaves its pixels as they were, and the server's compositing of it then
// paints the same; one with something painted over the layer is blended here, or only
// the strip of it under a bar across an edge.
TEST(LayerFade, PresentsOverABackdropPaintWhatPaintingUnderTheLayerAgainPaints) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TestApp t;
    t.app().set_asset_source(ui::asset_source());
    auto pane = make_pane(t, c);
    auto w = t.open_window([pane](Window&, App&) { return AnyView(pane); }, {200, 120});
    // The window's store, and one whose steps left to the display server are composited
    // as the server does.
    QImage store = whole(w.window().scene());
    QImage offloaded_store = whole(w.window().scene());
    size_t backdrops = 0, blended = 0, offloaded = 0, filled = 0;
    std::vector<float> caret_at;  // where the caret stands at each present
    w.platform().on_present = [&](const Scene& scene, const Damage& damage) {
      for (size_t i : scene.carets())
        caret_at.push_back(std::get<Quad>(scene.primitives[i].kind).bounds.origin.x);
      {
        QPainter p(&store);
        qt::take_paint_counts();
        qt::paint_scene(scene, p, &damage.rects, kClear);
        const qt::PaintCounts counts = qt::take_paint_counts();
        backdrops += counts.backdrops;
        blended += counts.backdrop_blends;
      }
      {
        const QImage before = offloaded_store.copy();
        std::vector<qt::ServerBlend> blends;
        {
          QPainter p(&offloaded_store);
          qt::paint_scene(scene, p, &damage.rects, kClear, &blends);
        }
        for (const qt::ServerBlend& b : blends) {
          if (b.under) EXPECT_EQ(differing(offloaded_store.copy(b.area), before.copy(b.area)), 0);
          // What the server fills is left as it was.
          if (!b.fill.isEmpty())
            EXPECT_EQ(differing(offloaded_store.copy(b.fill), before.copy(b.fill)), 0);
          filled += !b.fill.isEmpty();
          composite_as_the_server(offloaded_store, b);
        }
        offloaded += blends.size();
      }
      const QImage fresh = whole(scene);
      EXPECT_EQ(differing(store, fresh), 0);
      EXPECT_EQ(differing(offloaded_store, fresh), 0);
    };
    for (int ms = 10; ms <= c.ms; ms += 10) {
      SCOPED_TRACE(testing::Message() << ms << " ms in");
      t.advance_clock(milliseconds(10));
      if (c.blinks) t.app().show_caret(pane.id(), ms % 20 != 0);
      if (c.redrawn && ms == 50)
        pane.update(t.app(), [](Pane& p, Context<Pane>& cx) {
          p.under = "drawn anew";
          cx.notify();
        });
      t.run_until_parked();
      if (w.window().needs_redraw()) w.window().draw_changes();
    }
    w.platform().on_present = nullptr;
    if (c.slides) {
      ASSERT_GE(caret_at.size(), 2u);
      EXPECT_LT(caret_at.front(), caret_at.back());
    }
    if (c.text_under && c.ms >= 50) {
      EXPECT_GT(backdrops, 0u);
      // The picture blended over the backdrop in one pass.
      EXPECT_GT(blended, 0u);
      EXPECT_EQ(offloaded > 0, !c.over);
    } else {
      // Left to the server but for the strip under the bar, the panel's box under the
      // layer filled there.
      if (c.footer) EXPECT_GT(offloaded, 0u);
      if (c.ms > 0) EXPECT_GT(filled, 0u);
      EXPECT_EQ(backdrops, 0u);
    }
  }
}

// Lines of text, a view of their own.
struct Lines {
  AnyElement render(Window&, Context<Lines>&) {
    return div()
        .absolute()
        .left(px(20))
        .top(px(15))
        .child(div().child("under the layer one"))
        .child(div().child("under the layer two"))
        .child(div().child("under the layer three"));
  }
};

// A small box, a view of its own.
struct Marker {
  Hsla colour = rgb(0x3070d0);
  AnyElement render(Window&, Context<Marker>&) { return div().size_full().bg(colour); }
};

// The lines and the box under a card that fades in over them.
struct Stage {
  LayerFade fade;
  Entity<Lines> lines;
  Entity<Marker> marker;
  AnyElement render(Window&, Context<Stage>&) {
    return div()
        .size_full()
        .bg(rgb(0x181918))
        .child(div()
                   .absolute()
                   .left(px(10))
                   .top(px(10))
                   .w(px(180))
                   .h(px(90))
                   .bg(rgb(0x202124))
                   .child(ViewElement(AnyView(lines).cached()))
                   .child(div().absolute().left(px(100)).top(px(40)).w(px(12)).h(px(6)).child(
                       ViewElement(AnyView(marker).cached())))
                   .child(div()
                              .absolute()
                              .left(px(30))
                              .top(px(20))
                              .w(px(150))
                              .h(px(60))
                              .child(div().child("int value = 42;"))
                              .child(div().w(px(40)).h(px(16)).rounded(px(6)).bg(rgba(0xe0803080)))
                              .fade(fade)));
  }
};

// A frame drawn anew while the layer fades (a box under it changed colour), or once it
// has and a new fade begins over the same text (an overlay opened again), takes the
// backdrop of the frame before, painting again only what changed under the layer: each
// present shows what painting it all shows.
TEST(LayerFade, ALaterFramesBackdropPaintsAgainOnlyWhatChangedUnderTheLayer) {
  TestApp t;
  t.app().set_asset_source(ui::asset_source());
  const Instant opened = t.app().now();
  auto lines = t.app().create<Lines>([](Context<Lines>&) { return Lines{}; });
  auto marker = t.app().create<Marker>([](Context<Marker>&) { return Marker{}; });
  auto stage = t.app().create<Stage>([&](Context<Stage>&) {
    return Stage{LayerFade{opened, milliseconds(100), linear, {0, 8}}, lines, marker};
  });
  auto w = t.open_window([stage](Window&, App&) { return AnyView(stage); }, {200, 120});
  QImage store = whole(w.window().scene());
  size_t backdrops = 0, caught_up = 0;
  w.platform().on_present = [&](const Scene& scene, const Damage& damage) {
    QPainter p(&store);
    qt::take_paint_counts();
    qt::paint_scene(scene, p, &damage.rects, kClear);
    const qt::PaintCounts counts = qt::take_paint_counts();
    backdrops += counts.backdrops;
    caught_up += counts.backdrops_caught_up;
    EXPECT_EQ(differing(store, whole(scene)), 0);
  };
  for (int ms = 10; ms <= 300; ms += 10) {
    SCOPED_TRACE(testing::Message() << ms << " ms in");
    if (ms == 50)
      marker.update(t.app(), [](Marker& m, Context<Marker>& cx) {
        m.colour = rgb(0xd0a040);
        cx.notify();
      });
    if (ms == 200)
      stage.update(t.app(), [&](Stage& s, Context<Stage>& cx) {
        s.fade.opened = t.app().now();
        cx.notify();
      });
    t.advance_clock(milliseconds(10));
    if (w.window().needs_redraw()) w.window().draw_changes();
  }
  w.platform().on_present = nullptr;
  EXPECT_GT(backdrops, 0u);
  // Once for the box, once for the new fade.
  EXPECT_EQ(caught_up, 2u);
}

}  // namespace
