/*
 * Lays out small trees and compares the boxes with numbers worked out by hand. A tree is built
 * from the leaves up, because adding a container takes the ids of its children; compute() then
 * runs on the root with the available size, and bounds() is read after it. Leaves with text are
 * stood in for by callbacks that return a size and a baseline. The cases go from flex sizing and
 * alignment through absolute and relative positions to measured text, scrolling and baselines. A
 * last test checks the arena that elements are allocated from during a frame.
 */
#include "gui/layout.h"

#include <gtest/gtest.h>

namespace {

using gui::Align;
using gui::Display;
using gui::FlexDirection;
using gui::Justify;
using gui::LayoutEngine;
using gui::LayoutStyle;
using gui::px;
using gui::relative;
using gui::rems;

// Sets no direction, so it relies on the default being a row; a style without this display stacks
// its children as a block.
LayoutStyle flex_row() {
  LayoutStyle s;
  s.display = Display::Flex;
  return s;
}
LayoutStyle flex_col() {
  auto s = flex_row();
  s.direction = FlexDirection::Column;
  return s;
}
// The size includes padding and border: the 200 px box with a 1 px border further down has a
// padding box of 198.
LayoutStyle sized(float w, float h) {
  LayoutStyle s;
  s.width = px(w);
  s.height = px(h);
  return s;
}

// Positions are relative to the parent's outer corner, not to the root. In the block test below,
// the first line is expected at y 0 although its parent starts 100 px down the root.
void expect_bounds(const LayoutEngine& e, gui::LayoutId id, float x, float y, float w, float h) {
  auto b = e.bounds(id);
  EXPECT_FLOAT_EQ(b.origin.x, x) << "node " << id;
  EXPECT_FLOAT_EQ(b.origin.y, y) << "node " << id;
  EXPECT_FLOAT_EQ(b.size.width, w) << "node " << id;
  EXPECT_FLOAT_EQ(b.size.height, h) << "node " << id;
}

TEST(Layout, RowWithPaddingGapAndAGrowingChild) {
  LayoutEngine e;
  auto fixed = e.add(sized(50, 20));
  LayoutStyle grow;
  grow.grow = 1;
  grow.basis = px(0);
  auto filler = e.add(grow);
  auto tail = e.add(sized(30, 10));
  auto row = flex_row();
  row.padding = gui::Edges<gui::Length>::all(px(10));
  row.gap_x = px(5);
  row.align_items = Align::Center;
  row.width = px(300);
  row.height = px(60);
  auto root = e.add(row, {fixed, filler, tail});
  e.compute(root, {1000, 1000});
  // Content box 280 wide: 50 + 5 + filler + 5 + 30 = 280, so the filler is 190.
  expect_bounds(e, fixed, 10, 20, 50, 20);
  // Starts at 10 + 50 + 5 = 65. Centring does not stretch it, so without content it has no height
  // and lies on the middle line, 10 + 40 / 2 = 30.
  expect_bounds(e, filler, 65, 30, 190, 0);
  expect_bounds(e, tail, 260, 25, 30, 10);
}

TEST(Layout, JustifyContentDistributesFreeSpace) {
  struct Case {
    Justify justify;
    float x0, x1;
  } cases[] = {
      {Justify::Start, 0, 20},        {Justify::End, 60, 80},
      {Justify::Center, 30, 50},      {Justify::SpaceBetween, 0, 80},
      {Justify::SpaceAround, 15, 65}, {Justify::SpaceEvenly, 20, 60},
  };
  // The two items leave 60 px free. SpaceAround gives each item 30, half on either side: 15, then
  // 15 + 20 + 30 = 65. SpaceEvenly makes three gaps of 20: 20, then 20 + 20 + 20 = 60.
  for (auto& c : cases) {
    LayoutEngine e;
    auto a = e.add(sized(20, 10)), b = e.add(sized(20, 10));
    auto row = flex_row();
    row.justify = c.justify;
    row.width = px(100);
    auto root = e.add(row, {a, b});
    e.compute(root, {500, 500});
    EXPECT_FLOAT_EQ(e.bounds(a).origin.x, c.x0) << static_cast<int>(c.justify);
    EXPECT_FLOAT_EQ(e.bounds(b).origin.x, c.x1) << static_cast<int>(c.justify);
  }
}

TEST(Layout, ShrinkingWeighsByBasisAndRespectsLimits) {
  LayoutEngine e;
  LayoutStyle a = sized(200, 10), b = sized(200, 10), c = sized(100, 10);
  b.shrink = 0;
  // The first split would take 100 from a and 50 from c, leaving c at 50. Held at 90, c gives up
  // only 10, so the other 140 must be shared out again, and a is the only one left to take it.
  c.min_width = px(90);
  auto ia = e.add(a), ib = e.add(b), ic = e.add(c);
  auto row = flex_row();
  row.width = px(350);
  auto root = e.add(row, {ia, ib, ic});
  e.compute(root, {1000, 1000});
  // Overflow 150: b does not shrink; a and c share it 2:1, but c stops at 90, so a takes 140.
  expect_bounds(e, ia, 0, 0, 60, 10);
  expect_bounds(e, ib, 60, 0, 200, 10);
  expect_bounds(e, ic, 260, 0, 90, 10);
}

TEST(Layout, GrowingStopsAtMaxAndRedistributes) {
  LayoutEngine e;
  LayoutStyle a, b;
  a.grow = b.grow = 1;
  a.basis = b.basis = px(0);
  // An even split would give each 150. What a cannot take beyond 50 has to go to b, or the row
  // would end 100 px short.
  a.max_width = px(50);
  auto ia = e.add(a), ib = e.add(b);
  auto row = flex_row();
  row.width = px(300);
  row.height = px(10);
  auto root = e.add(row, {ia, ib});
  e.compute(root, {1000, 1000});
  // Neither child has a height; the 10 px come from stretching across the row.
  expect_bounds(e, ia, 0, 0, 50, 10);
  expect_bounds(e, ib, 50, 0, 250, 10);
}

TEST(Layout, WrapPlacesLinesWithGapsOnBothAxes) {
  LayoutEngine e;
  std::vector<gui::LayoutId> kids;
  for (int i = 0; i < 5; ++i) kids.push_back(e.add(sized(40, 20)));
  auto row = flex_row();
  row.wrap = gui::FlexWrap::Wrap;
  row.width = px(100);
  row.gap_x = px(10);
  row.gap_y = px(6);
  row.align_items = Align::Start;
  auto wrapped = e.add(row, kids);
  auto outer = flex_col();
  outer.align_items = Align::Start;
  auto root = e.add(outer, {wrapped});
  e.compute(root, {1000, 1000});
  // Two per line (40 + 10 + 40 = 90; a third would need 140).
  expect_bounds(e, kids[0], 0, 0, 40, 20);
  expect_bounds(e, kids[1], 50, 0, 40, 20);
  expect_bounds(e, kids[2], 0, 26, 40, 20);
  expect_bounds(e, kids[4], 0, 52, 40, 20);
  // The row has no height of its own, so its lines decide it: 3 × 20 + 2 × 6 = 72. The horizontal
  // gap plays no part here.
  EXPECT_FLOAT_EQ(e.bounds(wrapped).size.height, 72);
}

TEST(Layout, ColumnCentresOnBothAxesAndBlocksStretch) {
  LayoutEngine e;
  auto child = e.add(sized(40, 20));
  auto col = flex_col();
  col.justify = Justify::Center;
  col.align_items = Align::Center;
  col.width = px(100);
  col.height = px(100);
  auto centred = e.add(col, {child});
  LayoutStyle line;
  line.height = rems(2);
  // A rem is 16 px here, so the height asks for 32 and the minimum raises it to 40.
  line.min_height = px(40);
  auto first = e.add(line);
  auto second = e.add(sized(10, 10));
  LayoutStyle block;
  block.padding.left = px(4);
  auto stack = e.add(block, {first, second});
  auto root_style = flex_col();
  auto root = e.add(root_style, {centred, stack});
  // The root has no width and takes the 300 px available, which is where the 296 of the stretched
  // line comes from after 4 px of padding.
  e.compute(root, {300, 400});
  // (100 - 40) / 2 = 30 across and (100 - 20) / 2 = 40 down.
  expect_bounds(e, child, 30, 40, 40, 20);
  // A block stretches its children across its content width and stacks them.
  expect_bounds(e, first, 4, 0, 296, 40);
  // An explicit width is kept: only the line without one is stretched.
  expect_bounds(e, second, 4, 40, 10, 10);
}

TEST(Layout, AutoAndNegativeMargins) {
  LayoutEngine e;
  LayoutStyle pushed = sized(20, 10);
  pushed.margin.left = gui::auto_length();
  LayoutStyle pulled = sized(20, 10);
  pulled.margin.left = px(-5);
  auto a = e.add(sized(20, 10)), b = e.add(pushed), c = e.add(pulled);
  auto row = flex_row();
  row.width = px(100);
  // The negative margin adds to the free space: 100 - (20 + 20 + 20 - 5) = 45.
  auto root = e.add(row, {a, b, c});
  e.compute(root, {500, 500});
  expect_bounds(e, a, 0, 0, 20, 10);
  // 45 px are free: the auto margin takes them all.
  expect_bounds(e, b, 65, 0, 20, 10);
  // b ends at 85, and the margin of -5 pulls c back over its last 5 px.
  expect_bounds(e, c, 80, 0, 20, 10);
}

TEST(Layout, AbsoluteChildrenUseInsetsInThePaddingBox) {
  LayoutEngine e;
  LayoutStyle corner = sized(10, 10);
  corner.position = gui::Position::Absolute;
  corner.inset.right = px(0);
  corner.inset.bottom = px(0);
  LayoutStyle cover;
  // No size of its own: opposite insets of 0 pull it out to the whole padding box.
  cover.position = gui::Position::Absolute;
  cover.inset = gui::Edges<gui::Length>::all(px(0));
  LayoutStyle knob = sized(14, 14);
  knob.position = gui::Position::Absolute;
  knob.inset.left = relative(0.25f);
  knob.margin.left = rems(-0.4375f);
  auto ic = e.add(corner), iv = e.add(cover), ik = e.add(knob);
  LayoutStyle box = sized(200, 100);
  box.border = gui::Edges<gui::Length>::all(px(1));
  box.padding = gui::Edges<gui::Length>::all(px(10));
  auto root = e.add(box, {ic, iv, ik});
  e.compute(root, {500, 500});
  // The padding box runs from 1 to 199 and from 1 to 99, so the far corner gives 199 - 10 and 99 -
  // 10. The padding of 10 does not move it.
  expect_bounds(e, ic, 189, 89, 10, 10);
  expect_bounds(e, iv, 1, 1, 198, 98);
  // A quarter of the 198 px padding box is 49.5, and the margin of -0.4375 rem is -7. With no
  // vertical inset the knob stays where the content starts, at 1 + 10 = 11.
  expect_bounds(e, ik, 1 + 49.5f - 7, 11, 14, 14);
}

TEST(Layout, RelativeItemsShiftByTheirInsetsWithoutMovingTheirSiblings) {
  LayoutEngine e;
  LayoutStyle up = sized(10, 10);
  up.position = gui::Position::Relative;
  up.inset.top = px(-4);
  up.inset.left = relative(0.5f);
  LayoutStyle back = sized(10, 10);
  back.position = gui::Position::Relative;
  back.inset.right = px(3);
  back.inset.bottom = px(2);
  auto iu = e.add(up), ib = e.add(back), plain = e.add(sized(10, 10));
  LayoutStyle box = flex_col();
  box.width = px(100);
  auto root = e.add(box, {iu, ib, plain});
  e.compute(root, {500, 500});
  // The percentage is taken of the box's 100 px width, not of the item's own 10.
  expect_bounds(e, iu, 50, -4, 10, 10);
  // Right and bottom insets push the other way: x is 0 - 3, and y is its place in the column, 10,
  // less 2.
  expect_bounds(e, ib, -3, 8, 10, 10);
  // Still at 20, as if neither item above had been shifted.
  expect_bounds(e, plain, 0, 20, 10, 10);
}

TEST(Layout, MeasuredLeavesWrapToTheRoomTheyGet) {
  LayoutEngine e;
  // A text of 300 px that breaks into lines of at most the available width, 10 px each.
  auto text = [](std::optional<float>, std::optional<float>, std::optional<float> aw,
                 std::optional<float>) {
    float room = aw.value_or(300);
    float w = std::min(room, 300.f);
    // The last number is the baseline, measured from the top of the leaf.
    return gui::Measured{{w, 10 * std::ceil(300 / w)}, 8};
  };
  LayoutStyle label;
  label.grow = 1;
  label.shrink = 1;
  // With a basis of 0 the label starts from nothing and grows into what the icon leaves, 120 - 20
  // = 100, instead of starting from its natural 300.
  label.basis = px(0);
  label.min_width = px(0);
  auto t = e.add_measured(label, text);
  auto icon = e.add(sized(20, 20));
  auto row = flex_row();
  row.width = px(120);
  row.align_items = Align::Start;
  auto line = e.add(row, {icon, t});
  auto root = e.add(flex_col(), {line});
  e.compute(root, {500, 500});
  // 300 / 100 makes three lines, and the row takes its height from them.
  expect_bounds(e, t, 20, 0, 100, 30);
  EXPECT_FLOAT_EQ(e.bounds(line).size.height, 30);
}

// A centred message of at most 200 px over a button, in a wide column: the message is
// measured at its own 200 px, two rows, so the button sits under its second row.
TEST(Layout, AnOpenWidthWrapsItsTextWithinItsMaximum) {
  LayoutEngine e;
  auto text = [](std::optional<float> kw, std::optional<float>, std::optional<float> aw,
                 std::optional<float>) {
    // A width the engine has already settled goes before the room it offers; without either the
    // text takes its natural 300.
    float room = kw ? *kw : aw.value_or(300);
    float w = std::min(room, 300.f);
    return gui::Measured{{w, 10 * std::ceil(300 / w)}, 8};
  };
  auto t = e.add_measured(LayoutStyle{}, text);
  LayoutStyle message;
  message.max_width = px(200);
  auto box = e.add(message, {t});
  auto button = e.add(sized(80, 20));
  auto column = flex_col();
  // Centring keeps the box from being stretched to 600, so its width comes from the text and the
  // maximum.
  column.align_items = Align::Center;
  column.width = px(600);
  auto root = e.add(column, {box, button});
  e.compute(root, {600, 500});
  expect_bounds(e, box, 200, 0, 200, 20);
  // Measured at 300 the text would be a single row, and the button would land at 10, on top of the
  // second one.
  expect_bounds(e, button, 260, 20, 80, 20);
}

// A scrolling column of 100 px holding three 50 px sections: they keep their height and
// the column scrolls; one with a minimum of its own still shrinks to it.
TEST(Layout, AScrollingBoxScrollsRatherThanSqueezeWhatItHolds) {
  for (bool own_minimum : {false, true}) {
    LayoutEngine e;
    LayoutStyle section;
    section.height = px(50);
    if (own_minimum) section.min_height = px(10);
    auto a = e.add(section), b = e.add(section), c = e.add(section);
    auto column = flex_col();
    column.height = px(100);
    column.overflow_y = gui::Overflow::Scroll;
    auto root = e.add(column, {a, b, c});
    e.compute(root, {300, 500});
    // The sections ask for 150 px in 100. With a minimum they share the 50 too many equally and
    // end at 33.3 each, still above their 10; without one they overflow.
    const float h = own_minimum ? 100.f / 3 : 50;
    expect_bounds(e, a, 0, 0, 300, h);
    expect_bounds(e, c, 0, 2 * h, 300, h);
  }
}

TEST(Layout, BaselineAlignmentLinesUpFirstBaselines) {
  LayoutEngine e;
  // These callbacks ignore their arguments, so the leaf has the same size and baseline in
  // whichever pass asks.
  auto tall = [](auto, auto, auto, auto) { return gui::Measured{{30, 40}, 30}; };
  auto small = [](auto, auto, auto, auto) { return gui::Measured{{20, 16}, 12}; };
  auto a = e.add_measured(LayoutStyle{}, tall), b = e.add_measured(LayoutStyle{}, small);
  auto row = flex_row();
  row.align_items = Align::Baseline;
  auto root = e.add(row, {a, b});
  e.compute(root, {500, 500});
  EXPECT_FLOAT_EQ(e.bounds(a).origin.y, 0);
  // The deeper baseline stays put and the other comes down to it: 30 - 12 = 18.
  EXPECT_FLOAT_EQ(e.bounds(b).origin.y, 18);
}

TEST(Layout, BaselineAlignmentReachesThroughNestedContainers) {
  // A row lines up a 40 px tall leaf (baseline 30) with text wrapped in `depth` columns,
  // each with 5 px of top padding; the text's baseline is 12. Each wrapper is measured
  // before the row asks for its baseline, so the answer must not come from that pass.
  for (int depth : {1, 2, 3}) {
    LayoutEngine e;
    auto tall = [](auto, auto, auto, auto) { return gui::Measured{{30, 40}, 30}; };
    auto text = [](auto, auto, auto, auto) { return gui::Measured{{20, 16}, 12}; };
    auto inner = e.add_measured(LayoutStyle{}, text);
    for (int i = 0; i < depth; ++i) {
      LayoutStyle col = flex_col();
      col.padding.top = px(5);
      // Each turn wraps the previous box, so afterwards inner names the outermost column, the one
      // the row aligns.
      inner = e.add(col, {inner});
    }
    auto a = e.add_measured(LayoutStyle{}, tall);
    auto row = flex_row();
    row.align_items = Align::Baseline;
    auto root = e.add(row, {a, inner});
    e.compute(root, {500, 500});
    EXPECT_FLOAT_EQ(e.bounds(a).origin.y, 0) << depth;
    // The baselines of the wrapped text are 17, 22 and 27, giving offsets of 13, 8 and 3. All stay
    // above 30, which is why the tall leaf remains at 0.
    EXPECT_FLOAT_EQ(e.bounds(inner).origin.y, 30 - (12 + 5.f * depth)) << depth;
  }
}

// The baselines of boxes come from their first text, also when the row measured the
// boxes before it aligned them.
TEST(Layout, BaselineAlignmentLooksIntoNestedBoxes) {
  LayoutEngine e;
  auto tall = [](auto, auto, auto, auto) { return gui::Measured{{30, 40}, 30}; };
  auto small = [](auto, auto, auto, auto) { return gui::Measured{{20, 16}, 12}; };
  auto a = e.add_measured(LayoutStyle{}, tall), b = e.add_measured(LayoutStyle{}, small);
  LayoutStyle padded = flex_col();
  padded.padding.top = px(4);
  auto box_a = e.add(flex_col(), {a});
  // Two levels deep, with padding on the outer one only; a baseline read from the first level
  // alone would miss it.
  auto box_b = e.add(padded, {e.add(flex_col(), {b})});
  auto row = flex_row();
  row.align_items = Align::Baseline;
  auto root = e.add(flex_col(), {e.add(row, {box_a, box_b})});
  e.compute(root, {500, 500});
  EXPECT_FLOAT_EQ(e.bounds(box_a).origin.y, 0);
  EXPECT_FLOAT_EQ(e.bounds(box_b).origin.y, 14);  // 30 - (4 + 12)
}

}  // namespace

#include "gui/element.h"

namespace {

TEST(FrameArena, ReusesItsStorageFrameAfterFrame) {
  gui::detail::FrameArena arena;
  for (int frame = 0; frame < 3; ++frame) {
    // Starts the frame over in the chunks it already has, so pointers handed out before it must no
    // longer be used.
    arena.reset();
    for (int i = 0; i < 2000; ++i) {
      auto* p = static_cast<std::byte*>(arena.allocate(200, 16));
      // 200 is not a multiple of 16, so without rounding up the second block would be 8 bytes off.
      ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    }
  }
  // Without reuse the three frames would need about three times as many chunks.
  EXPECT_LE(arena.chunk_count(), 8u);  // 400 kB a frame in 64 kB chunks, kept across frames
  gui::detail::FrameArena::set_current(&arena);
  gui::AnyElement e = gui::div().size(gui::px(4));
  // The current arena is a plain pointer to a local, so it has to be cleared before the test
  // returns. The element is declared after the arena and thus destroyed before it.
  gui::detail::FrameArena::set_current(nullptr);
  EXPECT_TRUE(e);
}

}  // namespace
