// Cached child views, deferred overlays and layers, through a test window.
#include <gtest/gtest.h>

#include "gui/element.h"
#include "gui/test.h"
#include "support/text_fit.h"

namespace {

using namespace gui;
using gui::test::TestApp;
using gui::test::TestWindow;

// A child view that counts its renders and its row's clicks, inside a clip of its own.
struct Rows {
  int renders = 0;
  int clicks = 0;
  AnyElement render(Window&, Context<Rows>& cx) {
    ++renders;
    return div().size_full().overflow_hidden().child(
        div()
            .id("row")
            .h(px(20))
            .w_full()
            .bg(rgb(0xFF0000))
            .on_click(cx.listener(
                [](Rows& r, const ClickEvent&, Window&, Context<Rows>&) { ++r.clicks; })));
  }
};

// A parent view holding the child as a cached view under a band of its own.
struct Host {
  Entity<Rows> rows;
  int renders = 0;
  AnyElement render(Window&, Context<Host>&) {
    ++renders;
    return div()
        .size_full()
        .flex()
        .flex_col()
        .child(div().h(px(10)).w_full().bg(rgb(renders % 2 ? 0x00FF00 : 0x0000FF)))
        .child(div().flex_1().w_full().child(ViewElement(AnyView(rows).cached())));
  }
};

template <class T>
void notify(TestApp& t, Entity<T>& e) {
  e.update(t.app(), [](T&, Context<T>& cx) { cx.notify(); });
  t.run_until_parked();
}

TEST(CachedView, ReplaysWhileOnlyItsParentChangesAndRendersWhenNotified) {
  TestApp t;
  auto rows = t.app().create<Rows>([](Context<Rows>&) { return Rows{}; });
  auto host = t.app().create<Host>([&](Context<Host>&) { return Host{rows}; });
  auto w = t.open_window([&](Window&, App&) { return AnyView(host); }, {200, 100});
  ASSERT_EQ(rows.read(t.app()).renders, 1);

  notify(t, host);
  EXPECT_EQ(host.read(t.app()).renders, 2);
  EXPECT_EQ(rows.read(t.app()).renders, 1);  // replayed
  // The replay keeps the child's layout, pixels and listeners.
  EXPECT_EQ(w.bounds_of("row"), (Bounds{{0, 10}, {200, 20}}));
  EXPECT_EQ(w.pixel({100, 20}), 0xFFFF0000u);
  ASSERT_TRUE(w.click_element("row"));
  EXPECT_EQ(rows.read(t.app()).clicks, 1);

  int before = rows.read(t.app()).renders;
  notify(t, rows);
  EXPECT_EQ(rows.read(t.app()).renders, before + 1);
  notify(t, host);
  EXPECT_EQ(rows.read(t.app()).renders, before + 1);
}

// A child view whose row is red while its own handle has the focus.
struct FocusRow {
  FocusHandle focus = FocusHandle::create();
  int renders = 0;
  AnyElement render(Window& w, Context<FocusRow>&) {
    ++renders;
    return div().size_full().track_focus(focus).child(
        div().id("row").h(px(20)).w_full().bg(rgb(focus.is_focused(w) ? 0xFF0000 : 0x404040)));
  }
};

// A parent with two focusable fields of its own beside the cached child.
struct FocusHost {
  Entity<FocusRow> row;
  FocusHandle a = FocusHandle::create();
  FocusHandle b = FocusHandle::create();
  AnyElement render(Window&, Context<FocusHost>&) {
    return div()
        .size_full()
        .flex()
        .flex_col()
        .child(div().track_focus(a).h(px(10)).w_full())
        .child(div().track_focus(b).h(px(10)).w_full())
        .child(div().flex_1().w_full().child(ViewElement(AnyView(row).cached())));
  }
};

TEST(CachedView, ReplaysWhileTheFocusMovesOnlyBetweenHandlesItDoesNotHold) {
  TestApp t;
  auto row = t.app().create<FocusRow>([](Context<FocusRow>&) { return FocusRow{}; });
  auto host = t.app().create<FocusHost>([&](Context<FocusHost>&) { return FocusHost{row}; });
  auto w = t.open_window([&](Window&, App&) { return AnyView(host); }, {200, 100});
  const FocusHost& h = host.read(t.app());
  const FocusHandle inside = row.read(t.app()).focus;
  struct Step {
    const FocusHandle* to;
    int renders;  // the child's renders after the step
    bool red;
  };
  const Step steps[] = {
      {&h.a, 1, false},    // outside to outside: replayed
      {&h.b, 1, false},    // the same
      {&inside, 2, true},  // onto its own handle: drawn anew
      {&inside, 2, true},  // unchanged
      {&h.a, 3, false},    // off its own handle: drawn anew
      {&h.b, 3, false},
  };
  for (const Step& step : steps) {
    w.window().focus(*step.to);
    t.run_until_parked();
    EXPECT_EQ(row.read(t.app()).renders, step.renders);
    EXPECT_EQ(w.pixel({100, 30}) == 0xFFFF0000u, step.red);
  }
}

TEST(CachedView, RendersAgainWhenItsBoundsChange) {
  TestApp t;
  auto rows = t.app().create<Rows>([](Context<Rows>&) { return Rows{}; });
  auto host = t.app().create<Host>([&](Context<Host>&) { return Host{rows}; });
  auto w = t.open_window([&](Window&, App&) { return AnyView(host); }, {200, 100});
  w.platform().size_ = {300, 100};
  w.window().refresh();
  t.run_until_parked();
  EXPECT_EQ(rows.read(t.app()).renders, 2);
  EXPECT_EQ(w.bounds_of("row"), (Bounds{{0, 10}, {300, 20}}));
}

// A panel that opens and closes as a clip of `open` pixels over a child view that keeps
// its width.
struct SlidingPanel {
  Entity<Rows> row;
  float open = 200;
  AnyElement render(Window&, Context<SlidingPanel>&) {
    return div().size_full().child(div().w(px(open)).h_full().overflow_hidden().child(
        div().w(px(200)).h_full().child(ViewElement(AnyView(row).cached()))));
  }
};

// A view drawn anew while the clip around it was shut (its own clips and hitboxes cut to
// nothing) draws again as that clip opens: its row shows and takes clicks.
TEST(CachedView, ShowsAndTakesClicksAsTheClipAroundItOpensAfterADrawWhileShut) {
  TestApp t;
  auto row = t.app().create<Rows>([](Context<Rows>&) { return Rows{}; });
  auto panel =
      t.app().create<SlidingPanel>([&](Context<SlidingPanel>&) { return SlidingPanel{row}; });
  auto w = t.open_window([&](Window&, App&) { return AnyView(panel); }, {300, 100});
  const auto open_to = [&](float open) {
    panel.update(t.app(), [&](SlidingPanel& p, Context<SlidingPanel>& cx) {
      p.open = open;
      cx.notify();
    });
    t.run_until_parked();
  };
  open_to(0);
  notify(t, row);  // drawn anew while nothing of it shows
  const int renders = row.read(t.app()).renders;
  for (const float open : {100.f, 200.f}) {
    SCOPED_TRACE(open);
    open_to(open);
    EXPECT_EQ(w.pixel({open - 10, 10}), 0xFFFF0000u);
    EXPECT_NE(w.pixel({open + 10, 10}), 0xFFFF0000u);
    const int clicks = row.read(t.app()).clicks;
    w.simulate_click({open - 10, 10});
    EXPECT_EQ(row.read(t.app()).clicks, clicks + 1);
  }
  // Once the clip around it holds still, it replays again.
  const int drawn = row.read(t.app()).renders;
  EXPECT_GT(drawn, renders);
  open_to(200);
  EXPECT_EQ(row.read(t.app()).renders, drawn);
}

// A cached view inside a cached view: a band of its own over the cached rows.
struct Middle {
  Entity<Rows> rows;
  int renders = 0;
  int clicks = 0;
  AnyElement render(Window&, Context<Middle>& cx) {
    ++renders;
    return div()
        .size_full()
        .flex()
        .flex_col()
        .child(div()
                   .id("band")
                   .h(px(10))
                   .w_full()
                   .bg(rgb(0x00FF00))
                   .on_click(cx.listener([](Middle& m, const ClickEvent&, Window&,
                                            Context<Middle>&) { ++m.clicks; })))
        .child(div().flex_1().w_full().child(ViewElement(AnyView(rows).cached())))
        .child(div().id("foot").h(px(10)).w_full().bg(rgb(0x0000FF)));
  }
};

// The root over the middle view, with a bar whose colour follows its own renders.
struct Outer {
  Entity<Middle> middle;
  int renders = 0;
  AnyElement render(Window&, Context<Outer>&) {
    ++renders;
    return div()
        .size_full()
        .flex()
        .flex_col()
        .child(div().h(px(10)).w_full().bg(rgb(renders % 2 ? 0x808080 : 0xFFFFFF)))
        .child(div().h(px(60)).w_full().child(ViewElement(AnyView(middle).cached())));
  }
};

TEST(CachedView, AnInnerViewDrawsAnewInsideItsReplayedParent) {
  TestApp t;
  auto rows = t.app().create<Rows>([](Context<Rows>&) { return Rows{}; });
  auto middle = t.app().create<Middle>([&](Context<Middle>&) { return Middle{rows}; });
  auto outer = t.app().create<Outer>([&](Context<Outer>&) { return Outer{middle}; });
  auto w = t.open_window([&](Window&, App&) { return AnyView(outer); }, {200, 100});
  auto check_frame = [&](const char* step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(w.bounds_of("band"), (Bounds{{0, 10}, {200, 10}}));
    EXPECT_EQ(w.bounds_of("row"), (Bounds{{0, 20}, {200, 20}}));
    EXPECT_EQ(w.bounds_of("foot"), (Bounds{{0, 60}, {200, 10}}));
    // Paint order holds: the band, the rows and the foot each at their place.
    EXPECT_EQ(w.pixel({100, 15}), 0xFF00FF00u);
    EXPECT_EQ(w.pixel({100, 30}), 0xFFFF0000u);
    EXPECT_EQ(w.pixel({100, 65}), 0xFF0000FFu);
  };
  check_frame("first frame");

  struct Step {
    const char* name;
    std::function<void()> change;
    int outer, middle, rows;  // renders the step adds
  };
  const Step steps[] = {
      {"the inner view changes", [&] { notify(t, rows); }, 1, 0, 1},
      {"the middle view changes", [&] { notify(t, middle); }, 1, 1, 0},
      {"the root changes", [&] { notify(t, outer); }, 1, 0, 0},
      {"the inner view again", [&] { notify(t, rows); }, 1, 0, 1},
  };
  for (const Step& step : steps) {
    const int o = outer.read(t.app()).renders, m = middle.read(t.app()).renders,
              r = rows.read(t.app()).renders;
    step.change();
    EXPECT_EQ(outer.read(t.app()).renders - o, step.outer) << step.name;
    EXPECT_EQ(middle.read(t.app()).renders - m, step.middle) << step.name;
    EXPECT_EQ(rows.read(t.app()).renders - r, step.rows) << step.name;
    check_frame(step.name);
    // Listeners of both views answer, whichever of them replayed.
    const int clicks = rows.read(t.app()).clicks, bands = middle.read(t.app()).clicks;
    ASSERT_TRUE(w.click_element("row"));
    ASSERT_TRUE(w.click_element("band"));
    EXPECT_EQ(rows.read(t.app()).clicks, clicks + 1) << step.name;
    EXPECT_EQ(middle.read(t.app()).clicks, bands + 1) << step.name;
  }
  // The root's bar shows its latest render.
  EXPECT_EQ(w.pixel({100, 5}), outer.read(t.app()).renders % 2 ? 0xFF808080u : 0xFFFFFFFFu);
}

// A model of two counters, and a cached view that shows only the first of them.
struct Counters {
  int shown = 0;
  int other = 0;
};
struct ShowsOne {
  Entity<Counters> model;
  int renders = 0;
  AnyElement render(Window&, Context<ShowsOne>& cx) {
    ++renders;
    const int shown = cx.app().read_part(model, [](const Counters& c) { return c.shown; });
    return div().size_full().bg(rgb(shown % 2 ? 0xFF0000 : 0x00FF00));
  }
};
struct HostsOne {
  Entity<ShowsOne> view;
  AnyElement render(Window&, Context<HostsOne>&) {
    return div().size_full().child(ViewElement(AnyView(view).cached()));
  }
};

TEST(CachedView, AViewThatReadsAPartOfAModelReplaysWhileThePartHolds) {
  TestApp t;
  auto model = t.app().create<Counters>([](Context<Counters>&) { return Counters{}; });
  auto view = t.app().create<ShowsOne>([&](Context<ShowsOne>&) { return ShowsOne{model}; });
  auto host = t.app().create<HostsOne>([&](Context<HostsOne>&) { return HostsOne{view}; });
  auto w = t.open_window([&](Window&, App&) { return AnyView(host); }, {100, 100});
  struct Step {
    const char* name;
    void (*change)(Counters&);
    int renders;  // the view's renders after the step
    uint32_t pixel;
  };
  const Step steps[] = {
      {"the other counter", [](Counters& c) { ++c.other; }, 1, 0xFF00FF00u},
      {"the shown counter", [](Counters& c) { ++c.shown; }, 2, 0xFFFF0000u},
      {"the other again", [](Counters& c) { c.other += 2; }, 2, 0xFFFF0000u},
      {"a notify that changes nothing", [](Counters&) {}, 2, 0xFFFF0000u},
      {"the shown again", [](Counters& c) { ++c.shown; }, 3, 0xFF00FF00u},
  };
  for (const Step& step : steps) {
    model.update(t.app(), [&](Counters& c, Context<Counters>& cx) {
      step.change(c);
      cx.notify();
    });
    t.run_until_parked();
    EXPECT_EQ(view.read(t.app()).renders, step.renders) << step.name;
    EXPECT_EQ(w.pixel({50, 50}), step.pixel) << step.name;
  }
}

// A view with a caret: a bar in its own blink phase at a fixed place.
struct CaretView {
  int renders = 0;
  AnyElement render(Window&, Context<CaretView>& cx) {
    ++renders;
    const EntityId owner = cx.entity_id();
    return div()
        .size_full()
        .bg(rgb(0x202020))
        .child(canvas([](Bounds, PaintContext&, App&) { return std::any(); },
                      [owner](Bounds b, std::any&, PaintContext& pcx, App&) {
                        Quad q;
                        q.bounds = {{b.origin.x + 40, b.origin.y + 20}, {2, 16}};
                        q.background = rgb(0xFFFFFF);
                        pcx.paint_caret(q, owner, true);
                      })
                   .size_full());
  }
};

TEST(Caret, ABlinkShowsAndHidesTheCaretWithoutDrawingAFrame) {
  TestApp t;
  auto view = t.app().create<CaretView>([](Context<CaretView>&) { return CaretView{}; });
  auto w = t.open_window([&](Window&, App&) { return AnyView(view); }, {200, 100});
  const EntityId owner = view.id();
  const uint64_t frames = w.window().frames_drawn();
  ASSERT_EQ(w.pixel({41, 25}), 0xFFFFFFFFu);
  for (bool shown : {false, true, false}) {
    const int presented = w.platform().presented;
    t.app().show_caret(owner, shown);
    t.run_until_parked();
    EXPECT_EQ(w.platform().presented, presented + 1);
    EXPECT_EQ(w.pixel({41, 25}), shown ? 0xFFFFFFFFu : 0xFF202020u);
    // Only the caret's rectangle is shown again.
    ASSERT_EQ(w.platform().damage.size(), 1u);
    const Bounds d = w.platform().damage[0];
    EXPECT_LE(d.left(), 40);
    EXPECT_GE(d.right(), 42);
    EXPECT_LE(d.size.width * d.size.height, 8 * 22);
  }
  // The same phase twice shows nothing anew.
  const int presented = w.platform().presented;
  t.app().show_caret(owner, false);
  t.run_until_parked();
  EXPECT_EQ(w.platform().presented, presented);
  EXPECT_EQ(w.window().frames_drawn(), frames);
  EXPECT_EQ(view.read(t.app()).renders, 1);
}

struct Probe {
  std::function<AnyElement()> build;
  AnyElement render(Window&, Context<Probe>&) { return build(); }
};

TestWindow open(TestApp& t, std::function<AnyElement()> build, Size size = {300, 200}) {
  auto probe = t.app().create<Probe>([&](Context<Probe>&) { return Probe{std::move(build)}; });
  return t.open_window([probe](Window&, App&) { return AnyView(probe); }, size);
}

bool reddish(uint32_t argb) {
  int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  return r > 150 && g < 100 && b < 100;
}

TEST(Deferred, DrawsAtItsLaidOutPositionInTheInheritedTextColour) {
  TestApp t;
  auto w = open(t, [] {
    return div()
        .size_full()
        .pl(px(120))
        .pt(px(80))
        .text_color(rgb(0xFF0000))
        .child(deferred(
            div().id("popup").w(px(120)).h(px(40)).text_size(px(28)).child(gui::text("MMMM"))));
  });
  auto b = w.bounds_of("popup");
  ASSERT_TRUE(b);
  EXPECT_EQ(*b, (Bounds{{120, 80}, {120, 40}}));
  int red = 0;
  for (float y = b->top(); y < b->bottom(); y += 1) {
    for (float x = b->left(); x < b->right(); x += 1) red += reddish(w.pixel({x, y}));
  }
  EXPECT_GT(red, 20);
}

// A line of a plain run and an underlined one: the underline stays under its own run.
TEST(Text, AnUnderlineIsDrawnUnderItsOwnRunOnly) {
  TestApp t;
  const std::string text = "plain words linked";
  const size_t plain = 12;  // "plain words "
  TextRun first;
  first.len = plain;
  first.color = rgb(0x00FF00);
  TextRun second = first;
  second.len = text.size() - plain;
  second.underline = UnderlineStyle{rgb(0xFF0000), 1, false};
  auto w = open(t, [&] {
    return div()
        .size_full()
        .bg(rgb(0x000000))
        .p(px(10))
        .text_size(px(20))
        .child(StyledText(text).with_runs({first, second}));
  });
  auto line = t.app().text_system().shape_line(text, 20, {first, second});
  const float split = 10 + line->x_for_index(plain);
  int under_first = 0, under_second = 0;
  for (float y = 10; y < 50; y += 1) {
    for (float x = 10; x < split - 6; x += 1) under_first += reddish(w.pixel({x, y}));
    for (float x = split + 6; x < 10 + line->width; x += 1)
      under_second += reddish(w.pixel({x, y}));
  }
  EXPECT_EQ(under_first, 0);
  EXPECT_GT(under_second, 10);
}

// The texts painted in the last frame, in paint order.
std::vector<std::string> painted(const Window& w) {
  std::vector<std::string> out;
  for (const auto& p : w.scene().primitives)
    if (const auto* t = std::get_if<TextPrim>(&p.kind))
      out.push_back(t->wrapped ? t->wrapped->text : t->line->text);
  return out;
}

// A text in a box of some width: it wraps between words only; a word wider than the box
// ends in "…" on its row, and a box too narrow for "…" shows nothing.
TEST(Text, WrapsBetweenWordsAndCutsAWordWiderThanItsBox) {
  TestApp t;
  const auto run = [](size_t len) {
    TextRun r;
    r.len = len;
    return std::vector<TextRun>{r};
  };
  const float word = t.app().text_system().shape_line("Terminal", 16, run(8))->width;
  const float ell = t.app().text_system().shape_line("…", 16, run(3))->width;
  struct Case {
    float width;
    bool nowrap;
    std::vector<std::string> shown;
  };
  const std::vector<Case> cases = {
      {400, false, {"Terminal Problems"}},
      {word * 1.5f, false, {"Terminal Problems"}},  // one row each, whole
      {word * 0.7f, false, {"Termi", "Probl"}},     // each row cut, none broken
      {ell * 0.5f, false, {}},
      {word * 0.7f, true, {"Termi"}},
      {ell * 0.5f, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    auto w = open(t, [&] {
      Div box = div().w(px(c.width)).text_size(px(16));
      if (c.nowrap) box.whitespace_nowrap().text_ellipsis();
      return div().size_full().child(std::move(box).child(gui::text("Terminal Problems")));
    });
    const auto texts = painted(w.window());
    ASSERT_EQ(texts.size(), c.shown.size()) << testing::PrintToString(texts);
    for (size_t i = 0; i < texts.size(); ++i) {
      if (c.width >= 400) {
        EXPECT_EQ(texts[i], c.shown[i]);
        continue;
      }
      // Whole words, or the start of one and "…".
      EXPECT_EQ(texts[i].rfind(c.shown[i].substr(0, 3), 0), 0u) << texts[i];
      const bool cut = texts[i].size() >= 3 && texts[i].substr(texts[i].size() - 3) == "…";
      EXPECT_TRUE(texts[i] == "Terminal Problems" || texts[i] == "Terminal " ||
                  texts[i] == "Problems" || cut)
          << texts[i];
    }
    for (const std::string& f : test_support::text_faults(w.window(), {{0, 0}, {400, 300}}))
      ADD_FAILURE() << f;
  }
}

// Names laid out left to right keep their extension last, whatever script they start with.
TEST(Text, ALeftToRightBaseKeepsTheExtensionOfAHebrewNameLast) {
  TestApp t;
  const std::string name = "\u05E9\u05DC\u05D5\u05DD.md";
  TextRun run;
  run.len = name.size();
  auto& ts = t.app().text_system();
  const size_t ext = name.size() - 2;
  auto ltr = ts.shape_line(name, 16, {run}, TextDirection::LeftToRight);
  auto automatic = ts.shape_line(name, 16, {run});
  EXPECT_GT(ltr->x_for_index(ext), ltr->width * 0.6f);
  EXPECT_LT(automatic->x_for_index(ext), automatic->width * 0.4f);
}

TEST(Layer, AFadingCardDoesNotShowItsOwnShadowThroughItself) {
  TestApp t;
  auto w = open(t, [] {
    // A box casts a black shadow that the card's opaque body covers; at half opacity the
    // card is half white over the blue backdrop, nothing of the shadow beneath.
    auto card = div()
                    .relative()
                    .size(px(100))
                    .opacity(0.5f)
                    .child(div().absolute().left(px(0)).top(px(0)).size(px(50)).shadow(
                        {BoxShadow{hsla(0, 0, 0, 1), {30, 30}, 0, 0}}))
                    .child(div().absolute().left(px(0)).top(px(0)).size(px(100)).bg(rgb(0xFFFFFF)));
    return div().size_full().p(px(20)).bg(rgb(0x0000FF)).child(std::move(card));
  });
  uint32_t px = w.pixel({80, 80});
  int r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
  EXPECT_NEAR(r, 128, 6);
  EXPECT_NEAR(g, 128, 6);
  EXPECT_GE(b, 249);
}

// A white box faded in layers over a black window, placed anywhere (even partly past the
// window's edge): it shows at its own place, at the product of its layers' opacities.
TEST(Layer, ShowsAtItsPlaceWithTheProductOfItsOpacities) {
  struct Case {
    const char* name;
    float outer, inner;
    Point at;     // where the faded box sits
    Point probe;  // a pixel inside it
    int grey;     // the expected level there
  };
  const Case cases[] = {
      {"one layer", 0.5f, 1, {150, 100}, {170, 120}, 128},
      {"nested layers", 0.5f, 0.5f, {40, 30}, {60, 50}, 64},
      {"past the right edge", 1, 0.5f, {260, 150}, {295, 160}, 128},
      {"faded to nothing", 0, 1, {150, 100}, {170, 120}, 0},
      {"nested, inner nothing", 0.5f, 0, {150, 100}, {170, 120}, 0},
  };
  for (const Case& c : cases) {
    TestApp t;
    auto w = open(t, [&c] {
      auto box = div()
                     .absolute()
                     .left(px(c.at.x))
                     .top(px(c.at.y))
                     .size(px(60))
                     .opacity(c.outer)
                     .child(div().size_full().opacity(c.inner).bg(rgb(0xFFFFFF)));
      return div().size_full().relative().bg(rgb(0x000000)).child(std::move(box));
    });
    uint32_t inside = w.pixel(c.probe);
    EXPECT_NEAR(int((inside >> 8) & 0xFF), c.grey, 6) << c.name;
    // Outside the box the window stays black: the layer covers nothing else.
    EXPECT_EQ(w.pixel({c.at.x - 5, c.at.y - 5}) & 0xFFFFFF, 0u) << c.name;
  }
}

TEST(Damage, AFrameTellsThePlatformOnlyWhatChanged) {
  TestApp t;
  bool lit = false;
  auto probe = t.app().create<Probe>([&](Context<Probe>&) {
    return Probe{[&lit] {
      auto root = div().size_full().bg(rgb(0x181918)).child(div().size(px(50)).bg(rgb(0x333333)));
      if (lit)
        root.child(div().absolute().left(px(100)).top(px(60)).size(px(10)).bg(rgb(0xFFFFFF)));
      return AnyElement(std::move(root));
    }};
  });
  auto w = t.open_window([probe](Window&, App&) { return AnyView(probe); }, {300, 200});
  w.platform().size_ = {320, 200};  // a resize repaints everything
  w.window().refresh();
  t.run_until_parked();
  EXPECT_EQ(w.platform().damage, (std::vector<Bounds>{{{0, 0}, {320, 200}}}));
  lit = true;
  notify(t, probe);
  ASSERT_EQ(w.platform().damage.size(), 1u);
  Bounds d = w.platform().damage[0];
  EXPECT_LE(d.left(), 100);
  EXPECT_LE(d.top(), 60);
  EXPECT_GE(d.right(), 110);
  EXPECT_GE(d.bottom(), 70);
  EXPECT_LE(d.size.width * d.size.height, 14 * 14);
}

// A layer that slides into a pane that clips it (a tab's content rising into place) is
// repainted at each present within the pane alone, though what it holds has clips of its
// own that move with it: the bar under the pane is left as it is.
TEST(Damage, ASlidingLayersPresentsStayInsideTheClipAroundIt) {
  TestApp t;
  const Instant opened = t.app().now();
  const LayerFade fade{opened, milliseconds(160), ease_out_quint, {0, 14}};
  auto w = open(t, [&] {
    auto rows = div().size_full().overflow_hidden().bg(rgb(0x202124));
    for (int i = 0; i < 6; ++i) rows.child(div().h(px(10)).w(px(80)).bg(rgb(0x3070d0)));
    return AnyElement(div()
                          .size_full()
                          .flex()
                          .flex_col()
                          .child(div().h(px(60)).w_full().overflow_hidden().child(
                              with_fade(div().size_full().child(std::move(rows)), "rising", fade)))
                          .child(div().h(px(20)).w_full().bg(rgb(0x181918))));
  });
  int presents = 0;
  float lowest = 0;
  w.platform().on_present = [&](const Scene&, const Damage& damage) {
    ++presents;
    for (const Bounds& r : damage.rects) lowest = std::max(lowest, r.bottom());
  };
  for (int ms = 16; ms <= 160; ms += 16) {
    t.app().advance_clock(milliseconds(16));
    t.app().run_until_parked();
    w.window().draw_changes();
  }
  w.platform().on_present = nullptr;
  EXPECT_GE(presents, 4);
  EXPECT_LE(lowest, 60);
}

// Changes close together, as the labels of a bar, are one rectangle: each rectangle costs
// the platform a pass of its own. Changes far apart stay apart.
TEST(Damage, ChangesCloseTogetherAreOneRectangleAndFarApartStayApart) {
  struct Case {
    const char* name;
    std::vector<Point> boxes;  // 40 x 20 each
    size_t rects;
  };
  const std::vector<Case> cases = {
      {"a row of labels", {{300, 400}, {352, 400}, {404, 400}, {456, 400}}, 1},
      {"one a little lower", {{300, 400}, {352, 404}}, 1},
      {"opposite corners", {{10, 10}, {900, 600}}, 2},
  };
  for (const Case& c : cases) {
    TestApp t;
    int shade = 0x333333;
    auto probe = t.app().create<Probe>([&](Context<Probe>&) {
      return Probe{[&] {
        auto root = div().size_full().relative().bg(rgb(0x181918));
        for (Point at : c.boxes)
          root.child(div().absolute().left(px(at.x)).top(px(at.y)).w(px(40)).h(px(20)).bg(
              rgb(uint32_t(shade))));
        return AnyElement(std::move(root));
      }};
    });
    auto w = t.open_window([probe](Window&, App&) { return AnyView(probe); }, {1000, 700});
    shade = 0x555555;
    notify(t, probe);
    EXPECT_EQ(w.platform().damage.size(), c.rects) << c.name;
  }
}

}  // namespace
