// A caret's slide and blink are presented from its row kept for the frame, the caret painted
// over it, and show what painting the scene again shows; a row that something painted after
// the caret reaches into is painted again at each present instead. A blink told to the
// platform as one of carets alone shows the pixels that the last such blink of the frame
// in the same phase showed (the platform may keep them).
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <map>
#include <tuple>
#include <vector>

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

const QColor kClear(0x18, 0x19, 0x18);

// A line of text with a caret sliding along it from 24 px to its left, a translucent box
// painted after the caret across the row when `covered`, and a spinner in the row when
// `spinning`.
struct Line {
  Instant start;
  bool covered = false;
  bool spinning = false;
  AnyElement render(Window&, Context<Line>& cx) {
    const EntityId owner = cx.entity_id();
    const CaretSlide slide{{}, {-24, 0}, start, milliseconds(90)};
    auto root = div()
                    .size_full()
                    .bg(rgb(0x202124))
                    .child(div().absolute().left(px(10)).top(px(10)).child("int value = 42;"))
                    .child(div().absolute().left(px(150)).top(px(16)).child(
                        spinning ? ui::icon::spinner("spin", 8) : AnyElement(div())))
                    .child(canvas([](Bounds, PaintContext&, App&) { return std::any(); },
                                  [owner, slide](Bounds b, std::any&, PaintContext& pcx, App&) {
                                    Quad q;
                                    q.bounds = {{b.origin.x + 80, b.origin.y + 12}, {2, 16}};
                                    q.background = rgb(0xEBEBEB);
                                    pcx.paint_caret(q, owner, true, slide);
                                  })
                               .absolute()
                               .size_full());
    if (covered)
      root.child(div().absolute().left(px(40)).top(px(14)).w(px(60)).h(px(6)).bg(rgba(0x3070d080)));
    return root;
  }
};

QImage whole(const Scene& scene) {
  return test_support::painted_whole(scene, {200, 60}, kClear);
}

TEST(CaretStrip, ACaretsPresentsComeFromItsKeptRowUnlessSomethingLaterReachesIntoIt) {
  struct Case {
    const char* name;
    bool covered;
    bool blinks;
    bool spinning = false;
  } const cases[] = {
      {"sliding along its row", false, false},
      {"sliding and blinking", false, true},
      {"under a box painted after it", true, false},
      // The spinner turns at each present: the row is painted again for it.
      {"beside a spinner in its row", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestApp t;
    t.app().set_asset_source(ui::asset_source());
    const Instant start = t.app().now();
    auto line = t.app().create<Line>([&](Context<Line>&) {
      return Line{start, c.covered, c.spinning};
    });
    auto w = t.open_window([line](Window&, App&) { return AnyView(line); }, {200, 60});
    QImage store = whole(w.window().scene());
    size_t copied = 0;
    int presents = 0;
    int still_blinks = 0;
    std::map<std::tuple<uint64_t, std::vector<uint64_t>, size_t>, std::vector<QImage>> kept_blinks;
    w.platform().on_present = [&](const Scene& scene, const Damage& damage) {
      ++presents;
      const auto blink_pixels = [&] {
        std::vector<QImage> out;
        for (const Bounds& b : damage.rects)
          out.push_back(
              store.copy(QRectF(b.left(), b.top(), b.size.width, b.size.height).toAlignedRect()));
        return out;
      };
      QPainter p(&store);
      qt::take_paint_counts();
      qt::paint_scene(scene, p, &damage.rects, kClear);
      copied += qt::take_paint_counts().caret_strips;
      EXPECT_EQ(test_support::differing_pixels(store, whole(scene)), 0) << "present " << presents;
      if (!damage.carets_only) return;
      ++still_blinks;
      EXPECT_FALSE(c.spinning) << "present " << presents;
      const auto key = std::make_tuple(scene.serial, scene.hidden_carets, damage.rects.size());
      const auto at = kept_blinks.find(key);
      if (at != kept_blinks.end()) EXPECT_EQ(at->second, blink_pixels()) << "present " << presents;
      kept_blinks[key] = blink_pixels();
    };
    for (int ms = 16; ms <= 160; ms += 16) {
      t.advance_clock(milliseconds(16));
      if (c.blinks) t.app().show_caret(line.id(), ms % 32 != 0);
      t.run_until_parked();
      if (w.window().needs_redraw()) w.window().draw_changes();
    }
    w.platform().on_present = nullptr;
    EXPECT_GE(presents, 4);
    if (c.blinks && !c.spinning) EXPECT_GE(still_blinks, 1);
    if (c.covered)
      EXPECT_EQ(copied, 0u);
    else if (!c.spinning)
      EXPECT_GE(copied, size_t(presents - 1));
  }
}

}  // namespace
