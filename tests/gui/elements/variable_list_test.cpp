#include "gui/elements/variable_list.h"
#include "gui/probe.h"

namespace {

using namespace gui;
using gui::test::Probe;
using gui::test::ProbeTest;

// Rows 20 px high and `width` wide, with ids "row-{i}".
UniformList rows(size_t count, float width = 0) {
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
  w.simulate_scroll({100, 100}, ScrollDelta{ScrollDelta::Pixels, {0, -100}});
  EXPECT_EQ(w.bounds_of("row-5")->top(), 0);
  notify();  // a new frame builds a new list element
  t.run_until_parked();
  EXPECT_EQ(w.bounds_of("row-5")->top(), 0);
}

TEST_F(ListTest, AForcedRowStaysBuiltOutOfView) {
  std::optional<size_t> kept = 900;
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

// Headers 30 px high at items 0 and 500 of a list of 20 px rows: the rows after each
// header move down by what it adds, the view builds only what it shows, and the list
// ends at its last row.
TEST_F(ListTest, ItemsOfTheirOwnHeightPushTheRowsAfterThemDown) {
  const auto is_header = [](size_t i) { return i == 0 || i == 500; };
  auto w = open([&](Probe&, Window&, Context<Probe>&) -> AnyElement {
    auto list = uniform_list("rows", 1000, [&](size_t first, size_t end, Window&, App&) {
      std::vector<AnyElement> out;
      for (size_t i = first; i < end; ++i)
        out.push_back(div().id(ElementId("row", int64_t(i))).h(px(is_header(i) ? 30 : 20)));
      return out;
    });
    return div().size_full().child(
        std::move(list).sized_items({{0, px(30)}, {500, px(30)}}).size_full());
  });
  const auto top = [&](int i) { return w.bounds_of("row-" + std::to_string(i))->top(); };
  ASSERT_TRUE(w.bounds_of("row-1"));
  EXPECT_EQ(w.bounds_of("row-0")->size.height, 30);
  EXPECT_EQ(top(1), 30);
  EXPECT_EQ(w.bounds_of("row-1")->size.height, 20);
  w.simulate_scroll({100, 100}, ScrollDelta{ScrollDelta::Pixels, {0, -(30 + 499 * 20 - 10)}});
  ASSERT_TRUE(w.bounds_of("row-500"));
  EXPECT_EQ(top(500), 10);
  EXPECT_EQ(w.bounds_of("row-500")->size.height, 30);
  EXPECT_EQ(top(501), 40);
  EXPECT_EQ(top(499), -10);
  EXPECT_FALSE(w.bounds_of("row-497"));
  w.simulate_scroll({100, 100}, ScrollDelta{ScrollDelta::Pixels, {0, -100000}});
  const float bottom = w.bounds_of("rows")->bottom();
  EXPECT_EQ(w.bounds_of("row-999")->bottom(), bottom);
}

TEST_F(ListTest, WideRowsScrollSideways) {
  auto w = open([](Probe&, Window&, Context<Probe>&) -> AnyElement {
    return div().size_full().child(rows(1000, 1000).size_full().overflow_x_scroll());
  });
  w.simulate_scroll({100, 100}, ScrollDelta{ScrollDelta::Pixels, {-250, -40}});
  EXPECT_EQ(w.bounds_of("row-2")->origin, (Point{-250, 0}));
  w.simulate_scroll({100, 100}, ScrollDelta{ScrollDelta::Pixels, {-5000, 0}});
  EXPECT_EQ(w.bounds_of("row-2")->right(), 400);  // clamped at the widest row's end
}

TEST_F(ListTest, AStripOverflowingSidewaysScrollsWithAnOrdinaryWheel) {
  auto w = open([](Probe&, Window&, Context<Probe>&) -> AnyElement {
    std::vector<AnyElement> tabs;
    for (int i = 0; i < 10; ++i)
      tabs.push_back(div().id(ElementId("tab", i)).w(px(60)).h_full().flex_none());
    return div().size_full().child(
        div().id("strip").w(px(200)).h(px(30)).flex().flex_row().overflow_x_scroll().children(
            std::move(tabs)));
  });
  w.simulate_scroll({50, 10}, ScrollDelta{ScrollDelta::Pixels, {0, -50}});
  EXPECT_EQ(w.bounds_of("tab-0")->left(), -50);
  w.simulate_scroll({50, 10}, ScrollDelta{ScrollDelta::Pixels, {0, -5000}});
  EXPECT_EQ(w.bounds_of("tab-9")->right(), 200);
}

// A list of items of the heights given, with ids "item-{i}", in a 400 × 300 window.
class VariableListTest : public ProbeTest {
 protected:
  gui::test::TestWindow open_list() {
    return open([this](Probe&, Window&, Context<Probe>&) -> AnyElement {
      return div().size_full().child(
          list("items", state, [this](size_t i, Window&, App&) -> AnyElement {
            return div().id(ElementId("item", int64_t(i))).h(px(heights[i]));
          }).size_full());
    });
  }
  // Items appended at the end, as a chat grows.
  void append(size_t count, float h) {
    state.splice(heights.size(), heights.size(), count);
    heights.insert(heights.end(), count, h);
    notify();
    t.run_until_parked();
  }
  std::vector<float> heights = std::vector<float>(1000, 0);
  ListState state{1000, 30};

  void SetUp() override {
    for (size_t i = 0; i < heights.size(); ++i) heights[i] = 20 + static_cast<float>(i % 5) * 15;
  }
};

TEST_F(VariableListTest, BuildsOnlyTheItemsInView) {
  auto w = open_list();
  EXPECT_TRUE(w.bounds_of("item-0"));
  const auto [first, end] = state.built();
  EXPECT_EQ(first, 0u);
  EXPECT_LT(end, 20u);
  EXPECT_FALSE(w.bounds_of("item-" + std::to_string(end)));
}

TEST_F(VariableListTest, ScrollingToAnItemFarAwayLandsOnIt) {
  auto w = open_list();
  for (size_t target : {700u, 3u, 998u}) {
    state.scroll_to_item(target);
    notify();
    t.run_until_parked();
    ASSERT_TRUE(w.bounds_of("item-" + std::to_string(target))) << target;
    if (target < 990) {
      EXPECT_EQ(w.bounds_of("item-" + std::to_string(target))->top(), 0) << target;
    } else {
      // Near the end the list stops at its last item's bottom.
      EXPECT_EQ(w.bounds_of("item-999")->bottom(), 300);
    }
  }
}

TEST_F(VariableListTest, AHeightChangeAboveTheViewMovesNothingShown) {
  auto w = open_list();
  state.scroll_to_item(500);
  notify();
  t.run_until_parked();
  w.simulate_scroll({100, 100}, ScrollDelta{ScrollDelta::Pixels, {0, -7}});
  const Bounds shown = *w.bounds_of("item-502");
  // Items above the view grow and shrink, one partly above, and some are added at the top.
  heights[100] += 400;
  heights[499] = 5;
  state.remeasure(100);
  heights.insert(heights.begin(), 3, 50.f);
  state.splice(0, 0, 3);
  notify();
  t.run_until_parked();
  EXPECT_EQ(w.bounds_of("item-505")->top(), shown.top());
  // Scrolling up walks through the measured heights, back to the first item.
  w.simulate_scroll({100, 100}, ScrollDelta{ScrollDelta::Pixels, {0, 1e7f}});
  EXPECT_EQ(w.bounds_of("item-0")->top(), 0);
}

TEST_F(VariableListTest, FollowsTheBottomUntilAWheelUpAndAgainOnceBackAtTheEnd) {
  state.follow_bottom();
  auto w = open_list();
  EXPECT_EQ(w.bounds_of("item-999")->bottom(), 300);
  append(2, 70);
  EXPECT_EQ(w.bounds_of("item-1001")->bottom(), 300);
  EXPECT_TRUE(state.following());
  // Down at the end does nothing; up stops following, and growth no longer moves the view.
  w.simulate_scroll({100, 100}, ScrollDelta{ScrollDelta::Pixels, {0, -40}});
  EXPECT_TRUE(state.following());
  w.simulate_scroll({100, 100}, ScrollDelta{ScrollDelta::Pixels, {0, 90}});
  EXPECT_FALSE(state.following());
  const Bounds shown = *w.bounds_of("item-1000");
  EXPECT_EQ(shown.bottom(), 300 - 70 + 90);
  append(3, 40);
  EXPECT_EQ(w.bounds_of("item-1000")->top(), shown.top());
  EXPECT_FALSE(w.bounds_of("item-1004"));
  // Back down to the end: following again.
  w.simulate_scroll({100, 100}, ScrollDelta{ScrollDelta::Pixels, {0, -500}});
  EXPECT_EQ(w.bounds_of("item-1004")->bottom(), 300);
  EXPECT_TRUE(state.following());
  append(1, 25);
  EXPECT_EQ(w.bounds_of("item-1005")->bottom(), 300);
}

TEST_F(VariableListTest, AShortListStartsAtTheTopEvenWhileFollowing) {
  heights.resize(3);
  state.reset(3);
  state.follow_bottom();
  auto w = open_list();
  EXPECT_EQ(w.bounds_of("item-0")->top(), 0);
  EXPECT_EQ(w.bounds_of("item-2")->bottom(), 20 + 35 + 50);
  EXPECT_EQ(state.content_height(), 105);
}

TEST_F(VariableListTest, ANewSetOfItemsStartsAtTheTopAfterAShortOneWasFollowed) {
  heights.resize(2);
  state.reset(2);
  auto w = open_list();
  // Two items fit: the view is at the end of the list, and so follows it.
  ASSERT_TRUE(state.following());
  heights.assign(1000, 30);
  state.reset(1000);
  notify();
  t.run_until_parked();
  EXPECT_FALSE(state.following());
  ASSERT_TRUE(w.bounds_of("item-0"));
  EXPECT_EQ(w.bounds_of("item-0")->top(), 0);
}

// A view that shows 1000 rows 20 px high in one of the three scrolling forms, drawn
// inside another view as a cached view.
struct Scroller {
  enum class Kind { Uniform, Variable, Div };
  Kind kind = Kind::Uniform;
  ListState items{1000, 20};
  ScrollHandle scroll;
  AnyElement render(Window&, Context<Scroller>&) {
    auto row = [](size_t i) {
      return div().id(ElementId("row", int64_t(i))).h(px(20)).flex_none();
    };
    switch (kind) {
      case Kind::Uniform:
        return uniform_list("rows", 1000,
                            [row](size_t first, size_t end, Window&, App&) {
                              std::vector<AnyElement> out;
                              for (size_t i = first; i < end; ++i) out.push_back(row(i));
                              return out;
                            })
            .size_full();
      case Kind::Variable:
        return list("rows", list_state(),
                    [row](size_t i, Window&, App&) -> AnyElement { return row(i); })
            .size_full();
      case Kind::Div:
        break;
    }
    // Only the rows near the offset are built, as the history list builds its commits.
    const auto first = static_cast<size_t>(scroll.offset().y / 20);
    Div d = div().id("rows").size_full().flex().flex_col().overflow_y_scroll().track_scroll(scroll);
    d.child(div().flex_none().h(px(20 * static_cast<float>(first))));
    for (size_t i = first; i < std::min<size_t>(first + 20, 1000); ++i) d.child(row(i));
    d.child(div().flex_none().h(
        px(20 * static_cast<float>(1000 - std::min<size_t>(first + 20, 1000)))));
    return std::move(d);
  }
  ListState list_state() const { return items; }
};

struct ScrollerHost {
  Entity<Scroller> child;
  AnyElement render(Window&, Context<ScrollerHost>&) {
    return div().size_full().child(ViewElement(AnyView(child).cached()));
  }
};

TEST(CachedList, AWheelRedrawsAListAtOnceWhateverItsForm) {
  for (auto kind : {Scroller::Kind::Uniform, Scroller::Kind::Variable, Scroller::Kind::Div}) {
    gui::test::TestApp t;
    auto child = t.app().create<Scroller>([&](Context<Scroller>&) {
      Scroller s;
      s.kind = kind;
      return s;
    });
    auto host =
        t.app().create<ScrollerHost>([&](Context<ScrollerHost>&) { return ScrollerHost{child}; });
    auto w = t.open_window([&](Window&, App&) { return AnyView(host); }, {400, 300});
    ASSERT_TRUE(w.bounds_of("row-0"));
    w.simulate_scroll({100, 100}, ScrollDelta{ScrollDelta::Pixels, {0, -2000}});
    t.run_until_parked();
    const auto shown = w.bounds_of("row-100");
    ASSERT_TRUE(shown) << static_cast<int>(kind);
    EXPECT_EQ(shown->top(), 0) << static_cast<int>(kind);
    EXPECT_FALSE(w.bounds_of("row-0")) << static_cast<int>(kind);
  }
}

}  // namespace
