/*
 * Checks how scrolling moves the rows and tabs of a 400 by 300 window, and which list rows get
 * built. Each test opens a view, sends wheel deltas in pixels, and reads bounds by element id. A
 * changed input shows only after notify() and run_until_parked() have drawn another frame.
 */
#include "probe.h"

namespace {

using namespace gui;
using gui::test::Probe;
using gui::test::ProbeTest;

// Rows 20 px high and `width` wide, with ids "row-{i}".
UniformList rows(size_t count, float width = 0) {
  // Builds just the half-open range [first, end) it is asked for, so ids follow the row's index in
  // the whole list. A width of 0 leaves the row's width unset.
  return uniform_list("rows", count, [width](size_t first, size_t end, Window&, App&) {
    std::vector<AnyElement> out;
    for (size_t i = first; i < end; ++i) {
      auto row = div().id(ElementId("row", int64_t(i))).h(px(20));
      if (width > 0) row.w(px(width));
      out.push_back(std::move(row));
    }
    return out;
  });
}

class ListTest : public ProbeTest {};

TEST_F(ListTest, AListKeepsItsScrollPositionAcrossFrames) {
  auto w = open([](Probe&, Window&, Context<Probe>&) -> AnyElement {
    return div().size_full().child(rows(1000).size_full());
  });
  // 100 px up at 20 px a row brings row 5 to the top.
  w.simulate_scroll({100, 100}, ScrollDelta{ScrollDelta::Pixels, {0, -100}});
  EXPECT_EQ(w.bounds_of("row-5")->top(), 0);
  notify();  // a new frame builds a new list element
  t.run_until_parked();
  EXPECT_EQ(w.bounds_of("row-5")->top(), 0);
}

TEST_F(ListTest, AForcedRowStaysBuiltOutOfView) {
  std::optional<size_t> kept = 900;
  // Captures `kept` by reference, so the reset below reaches the next render.
  auto w = open([&](Probe&, Window&, Context<Probe>&) -> AnyElement {
    return div().size_full().child(rows(1000).size_full().keep_item(kept));
  });
  EXPECT_TRUE(w.bounds_of("row-3"));
  ASSERT_TRUE(w.bounds_of("row-900"));
  EXPECT_EQ(w.bounds_of("row-900")->top(), 900 * 20);  // where it lies, clipped away
  EXPECT_FALSE(w.bounds_of("row-899"));
  kept.reset();
  notify();
  t.run_until_parked();
  EXPECT_FALSE(w.bounds_of("row-900"));
}

TEST_F(ListTest, WideRowsScrollSideways) {
  auto w = open([](Probe&, Window&, Context<Probe>&) -> AnyElement {
    return div().size_full().child(rows(1000, 1000).size_full().overflow_x_scroll());
  });
  w.simulate_scroll({100, 100}, ScrollDelta{ScrollDelta::Pixels, {-250, -40}});
  EXPECT_EQ(w.bounds_of("row-2")->origin, (Point{-250, 0}));
  // The offset stops at 400 - 1000 = -600, not -5250.
  w.simulate_scroll({100, 100}, ScrollDelta{ScrollDelta::Pixels, {-5000, 0}});
  EXPECT_EQ(w.bounds_of("row-2")->right(), 400);  // clamped at the widest row's end
}

TEST_F(ListTest, AStripOverflowingSidewaysScrollsWithAnOrdinaryWheel) {
  auto w = open([](Probe&, Window&, Context<Probe>&) -> AnyElement {
    std::vector<AnyElement> tabs;
    // Ten unshrinkable 60 px tabs make 600 px in a 200 px strip, leaving 400 px to scroll.
    for (int i = 0; i < 10; ++i)
      tabs.push_back(div().id(ElementId("tab", i)).w(px(60)).h_full().flex_none());
    return div().size_full().child(
        div().id("strip").w(px(200)).h(px(30)).flex().flex_row().overflow_x_scroll().children(
            std::move(tabs)));
  });
  // The delta is purely vertical, yet moves the strip sideways.
  w.simulate_scroll({50, 10}, ScrollDelta{ScrollDelta::Pixels, {0, -50}});
  EXPECT_EQ(w.bounds_of("tab-0")->left(), -50);
  w.simulate_scroll({50, 10}, ScrollDelta{ScrollDelta::Pixels, {0, -5000}});
  // Clamped at 400 px: 600 - 400 = 200.
  EXPECT_EQ(w.bounds_of("tab-9")->right(), 200);
}

}  // namespace
