// The text area's geometry: metrics, gutter, scroll limits and bringing the cursor into
// view, the visible lines and their reuse, hit testing, the mouse, and the IME queries.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "editor/pointer.h"
#include "editor/text_area.h"
#include "view_harness.h"

namespace {

using text::BufferPos;
using view_test::repeat_lines;
using view_test::ViewTest;

struct LineHeightCase {
  // Size before scaling; the expected height includes the scaling by s.
  float font_size;
  float s;
  float line_height;
};

TEST(TextLineHeight, RoundsBeforeTheZoomApplies) {
  // The last case shows the order: 13 gives 21, and 21 * 1.25 = 26.25. Rounding after the scaling
  // would give a whole number.
  for (auto c : {LineHeightCase{12.5f, 1, 20}, LineHeightCase{13, 1, 21},
                 LineHeightCase{12.8f, 1, 20}, LineHeightCase{13, 1.25f, 26.25f}})
    EXPECT_FLOAT_EQ(editor::text_line_height(c.font_size, c.s), c.line_height) << c.font_size;
}

TEST_F(ViewTest, GutterGrowsWithTheDigitsOfTheLineCount) {
  // The number column is at least three digits wide, so 1 line and 999 lines put the text at the
  // same x; the 1000th line widens it by one character.
  for (auto [lines, digits] : {std::pair{1, 3}, {999, 3}, {1000, 4}, {10000, 5}}) {
    open(repeat_lines(static_cast<std::size_t>(lines), "x"));
    float gutter = 20 + static_cast<float>(digits) * cw() + 18;
    EXPECT_FLOAT_EQ(layout().text_origin_x, gutter + 4) << lines;
  }
}

TEST_F(ViewTest, ShortFileDoesNotScrollAndLongOneStopsWithItsLastLineMidView) {
  open(repeat_lines(5, "x"));
  EXPECT_EQ(ed().max_scroll_y, 0);
  open(repeat_lines(200, "x"));
  EXPECT_FLOAT_EQ(ed().max_scroll_y, 200 * lh() - 300);
  // A value far past the end must come back as the limit.
  update([](editor::Editor& e, auto&) { e.scroll_y = 1e6f; });
  EXPECT_FLOAT_EQ(ed().scroll_y, ed().max_scroll_y);
}

TEST_F(ViewTest, ScrollToCursorKeepsAMarginAndCentringPutsTheLineAThirdDown) {
  open(repeat_lines(200, "x"));
  // Two lines below the view's bottom: it ends three lines above the bottom.
  std::size_t below = static_cast<std::size_t>(600 / lh()) + 2;
  // scroll_to_cursor asks for one adjustment. Setting the cursor and anchor together leaves no
  // selection.
  update([&](editor::Editor& e, auto&) {
    e.cursor = e.anchor = {below, 0};
    e.scroll_to_cursor = true;
  });
  // (below + 1) * lh() is the bottom edge of the cursor's line. Subtracting 600 would put it on
  // the view's bottom, and three more lines make the margin. With 20 px lines, below is 32 and the
  // result is 33 * 20 - 600 + 60 = 120.
  EXPECT_FLOAT_EQ(ed().scroll_y, static_cast<float>(below + 1) * lh() - 600 + 3 * lh());
  update([](editor::Editor& e, auto&) {
    e.cursor = e.anchor = {90, 0};
    e.scroll_to_cursor = e.center_cursor = true;
    e.scroll_x = 0;
  });
  EXPECT_FLOAT_EQ(ed().scroll_y, 90 * lh() - 200);
  update([](editor::Editor& e, auto&) {
    e.cursor = e.anchor = {0, 0};
    e.scroll_to_cursor = true;
  });
  // The margin gives way at the top of the file, where the offset cannot go below zero.
  EXPECT_EQ(ed().scroll_y, 0);
}

TEST_F(ViewTest, LongLineScrollsRightToKeepEightColumnsAfterTheCursor) {
  open(std::string(400, 'a'));
  update([](editor::Editor& e, auto&) {
    e.cursor = e.anchor = {0, 200};
    e.scroll_to_cursor = true;
  });
  float visible = 800 - (layout().text_origin_x - 0) - 12;  // gutter, padding and strip
  // The cursor's x in the text, 200 characters, lands eight characters short of the right edge of
  // the visible width.
  EXPECT_NEAR(ed().scroll_x, 200 * cw() - visible + 8 * cw(), 0.01);
  update([](editor::Editor& e, auto&) {
    e.cursor = e.anchor = {0, 0};
    e.scroll_to_cursor = true;
  });
  // Returning to column 0 brings the whole left side back, not just the cursor.
  EXPECT_EQ(ed().scroll_x, 0);
}

TEST_F(ViewTest, OnlyVisibleLinesAreShapedAndAnUnchangedFrameShapesNothing) {
  auto& w = open(repeat_lines(10000, "int value = 42; // comment"));
  // The extra two allow for lines cut off at the top and bottom. With 20 px lines this is 30 + 2 =
  // 32, out of 10000.
  std::size_t most = static_cast<std::size_t>(std::ceil(600 / lh())) + 2;
  EXPECT_LE(layout().lines.size(), most);
  EXPECT_GE(layout().lines.size(), most - 2);
  auto& ts = t.app().text_system();
  // The counter runs over the text system's life, so an equal value after the second draw means
  // that every shape was reused.
  std::size_t before = ts.shaped_count();
  w.window().refresh();
  w.draw();
  EXPECT_EQ(ts.shaped_count(), before);
  // Per-line states must also stay near the visible range instead of covering the whole buffer.
  EXPECT_LE(ed().line_states.size(), most + 2);
}

// Types `text` at `at` as a user would.
void type_at(editor::Editor& e, BufferPos at, std::string_view text,
             gui::Context<editor::Editor>& cx) {
  // Both ends move, so the insertion has no selection to replace.
  e.cursor = e.anchor = at;
  insert_text(e, text, editor::EditKind::Typing, cx);
}

// A line drawn again is taken from the last frame only while what colours it is the same:
// each change below must give the shapes a fresh layout gives (the text system hands out
// one object per text and colouring, so a stale shape shows as another pointer).
TEST_F(ViewTest, ALineDrawnAgainIsReusedOnlyWhileItsColouringIsUnchanged) {
  struct Case {
    const char* name;
    std::function<void(editor::Editor&, gui::Context<editor::Editor>&)> change;
    std::size_t recoloured;  // a line whose shape must differ from before the change
  };
  const std::vector<Case> cases = {
      {"a comment opened above",
       [](editor::Editor& e, auto& cx) {
         type_at(e, {0, 0}, "/*", cx);
       },
       2},
      {"a diagnostic on the line",
       [](editor::Editor& e, auto&) {
         editor::EditorDiagnostic d;
         d.start = {1, 0};
         d.end = {1, 3};
         d.severity = editor::kSeverityError;
         e.diagnostics = {d};
       },
       1},
      {"the text of the line",
       [](editor::Editor& e, auto& cx) {
         type_at(e, {2, 4}, "x", cx);
       },
       2},
  };
  for (const Case& c : cases) {
    auto& w = open("int a = 1;\nint b = 2;\nint c = 3;\nint d = 4;");
    // Returns a copy, so before and drawn keep their entries when a later draw changes the layout.
    const auto lines = [&] { return layout().lines; };
    const auto before = lines();
    update([&](editor::Editor& e, auto& cx) { c.change(e, cx); });
    const auto drawn = lines();
    // Guards against a case that passes only because its change had no effect on the line.
    EXPECT_NE(drawn.at(c.recoloured), before.at(c.recoloured)) << c.name;
    // Emptying the stored shapes forces the next draw to lay out each line afresh. The result must
    // equal the frame that was allowed to reuse lines, so a stale entry fails the comparison
    // below.
    update([](editor::Editor& e, auto&) { e.line_shapes = {}; });
    w.window().refresh();
    w.draw();
    EXPECT_EQ(drawn, lines()) << c.name;
  }
}

TEST_F(ViewTest, ZoomKeepsTheFirstVisibleLineAndMakesTheCaretJump) {
  auto& w = open(repeat_lines(300, "x"));
  float top = 40 * lh();
  // The cursor sits inside the view, so keeping it in view moves nothing.
  update([&](editor::Editor& e, auto&) {
    // The offset is in pixels and must be rescaled with the line height. If lines went from 20 to
    // 30 px with the offset left at 800, the first line would drop from 40 to 26.
    e.scroll_y = top;
    e.cursor = e.anchor = {45, 0};
  });
  std::size_t first = layout().first_line;
  w.window().set_rem_size(24);
  w.draw();
  EXPECT_EQ(layout().first_line, first);
  EXPECT_FLOAT_EQ(lh(), 30);
}

struct HitCase {
  const char* name;
  float dx;    // from the text origin, in character widths
  float line;  // line (fraction: within the line)
  BufferPos expected;
};

TEST_F(ViewTest, HitTestingMapsPointsToPositions) {
  open("ab\tc\nxyz\nlast");
  const auto& l = layout();
  auto at = [&](float dx, float line) {
    return position_for_point(ed(), {l.text_origin_x + dx * cw(), l.bounds.top() + line * lh()});
  };
  // Points above or below the text ignore x: two characters in, below the last line, gives the end
  // of the text, not column 2. Beside the text, x is limited to the line. The tab starts at 2
  // widths; 4.4 still counts as before it and 5.7 as after it.
  for (auto c : {HitCase{"left of the text", -3, 1.5f, {1, 0}},
                 HitCase{"below the last line", 2, 7.5f, {2, 4}},
                 HitCase{"above the text", 1, -0.5f, {0, 0}},
                 HitCase{"between characters", 1.9f, 1.5f, {1, 2}},
                 HitCase{"tab, left three quarters", 4.4f, 0.5f, {0, 2}},
                 HitCase{"tab, right quarter", 5.7f, 0.5f, {0, 3}},
                 HitCase{"past the line end", 40, 1.5f, {1, 3}}})
    EXPECT_EQ(at(c.dx, c.line), c.expected) << c.name;
}

TEST_F(ViewTest, ClickingOnTheRowsOfAGhostBlockLandsAtTheEndOfItsLine) {
  open("one\ntwo\nthree");
  // Two rows of a suggestion below line 0, as a layout with a ghost leaves them.
  editor.update(t.app(), [&](editor::Editor& e, auto&) {
    e.layout->ghost = editor::GhostPlacement{0, 3, 0, 2 * e.layout->line_height};
  });
  const auto& l = layout();
  float x = l.text_origin_x + cw();
  EXPECT_EQ(position_for_point(ed(), {x, l.bounds.top() + 1.5f * lh()}), (BufferPos{0, 3}));
  EXPECT_EQ(position_for_point(ed(), {x, l.bounds.top() + 3.5f * lh()}), (BufferPos{1, 1}));
}

TEST_F(ViewTest, ClickCountsShiftAndDragSelect) {
  auto& w = open("alpha beta    gamma\nlast line");
  // Column 7 is inside "beta", which spans 6 to 10; the cursor takes the far end.
  w.simulate_click(point_at({0, 7}), 2);
  EXPECT_EQ(ed().anchor, (BufferPos{0, 6}));
  EXPECT_EQ(ed().cursor, (BufferPos{0, 10}));
  w.simulate_click(point_at({0, 12}), 2);  // a run of spaces
  EXPECT_EQ(ed().anchor, (BufferPos{0, 10}));
  EXPECT_EQ(ed().cursor, (BufferPos{0, 14}));
  // A triple click takes the line's 9 characters without its line break.
  w.simulate_click(point_at({1, 2}), 3);
  EXPECT_EQ(ed().anchor, (BufferPos{1, 0}));
  EXPECT_EQ(ed().cursor, (BufferPos{1, 9}));
  w.simulate_click(point_at({0, 2}));
  // The anchor stays where the plain click before it put it, and only the cursor moves.
  w.simulate_click(point_at({0, 8}), 1, gui::Modifiers{.shift = true});
  EXPECT_EQ(ed().anchor, (BufferPos{0, 2}));
  EXPECT_EQ(ed().cursor, (BufferPos{0, 8}));
  // ctrl with shift is a plain shift-click.
  w.simulate_click(point_at({0, 4}), 1, gui::Modifiers{.control = true, .shift = true});
  EXPECT_EQ(ed().anchor, (BufferPos{0, 2}));
  EXPECT_EQ(ed().cursor, (BufferPos{0, 4}));

  w.simulate_mouse_down(point_at({0, 1}));
  w.simulate_mouse_move(point_at({1, 4}), gui::MouseButton::Left);
  EXPECT_TRUE(ed().dragging);
  EXPECT_EQ(ed().anchor, (BufferPos{0, 1}));
  EXPECT_EQ(ed().cursor, (BufferPos{1, 4}));
  w.simulate_mouse_up({2000, 2000});  // released outside the editor
  EXPECT_FALSE(ed().dragging);
  // The button is still reported as held, so only the cleared dragging flag keeps this move from
  // extending the selection.
  w.simulate_mouse_move(point_at({1, 6}), gui::MouseButton::Left);
  EXPECT_EQ(ed().cursor, (BufferPos{1, 4}));
}

TEST_F(ViewTest, TypedTextAndCompositionsArriveThroughTheWindowsInputHandler) {
  auto& w = open("ab");
  place({0, 2});
  w.simulate_input("c");
  EXPECT_EQ(ed().buffer.text(), "abc");
  // Each frame installs a fresh handler, so take the current one every time.
  auto handler = [&] {
    auto* h = w.window().input_handler();
    EXPECT_NE(h, nullptr);
    return h;
  };
  // With no range and nothing marked yet, the text goes in at the cursor and becomes the
  // composition.
  handler()->replace_and_mark_text_in_range(std::nullopt, "\u00e9", std::nullopt);
  w.draw();
  ASSERT_TRUE(ed().marked_range);
  auto f = frame();
  ASSERT_TRUE(f.composition_underline);
  EXPECT_NEAR(f.composition_underline->bounds.size.width, cw(), 0.5);
  // Counted in UTF-16 units: "abc" takes 0 to 3 and the accented letter one unit, though it is two
  // bytes.
  EXPECT_EQ(handler()->marked_text_range(), (gui::Utf16Range{3, 4}));
  // With no range given, the commit replaces the marked letter instead of adding a second one.
  handler()->replace_text_in_range(std::nullopt, "\u00e8");
  w.draw();
  EXPECT_EQ(ed().buffer.text(), "abc\u00e8");
  EXPECT_FALSE(ed().marked_range);
  // Units 1 to 3 cover "bc", hence a box two characters wide.
  auto box = handler()->bounds_for_range({1, 3});
  ASSERT_TRUE(box);
  EXPECT_NEAR(box->size.width, 2 * cw(), 0.5);
  EXPECT_FLOAT_EQ(box->top(), layout().bounds.top());
  EXPECT_EQ(handler()->character_index_for_point(point_at({0, 2})), 2u);
}

TEST_F(ViewTest, AnOffsetInsideASurrogatePairCountsAfterTheCharacter) {
  auto& w = open("a\u00e9\U0001F600");
  // The buffer's columns are bytes: 1 + 2 + 4 = 7. The platform counts 1 + 1 + 2 = 4 units.
  place({0, 7});
  auto* handler = w.window().input_handler();
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(handler->selected_text_range()->range, (gui::Utf16Range{4, 4}));
  gui::Utf16Range used;
  EXPECT_EQ(handler->text_for_range({1, 2}, &used), "\u00e9");
  EXPECT_EQ(used, (gui::Utf16Range{1, 2}));
  // Unit 3 falls between the two halves of the emoji, so the range moves to 4 and reports the
  // change through used.
  EXPECT_EQ(handler->text_for_range({3, 3}, &used), "");
  EXPECT_EQ(used, (gui::Utf16Range{4, 4}));
}

TEST_F(ViewTest, WheelScrollsByLinesOfTheFontSizeAndClamps) {
  set_settings([](settings::Settings& s) { s.editor_font_size = 14; });
  auto& w = open(repeat_lines(500, "x"));
  w.simulate_scroll({300, 300}, gui::ScrollDelta{gui::ScrollDelta::Lines, {0, -3}});
  // Three lines of 22 px at font size 14; a negative delta moves down the text.
  EXPECT_FLOAT_EQ(ed().scroll_y, 66);
  // 66 - 100 would be negative, so the offset stops at 0.
  w.simulate_scroll({300, 300}, gui::ScrollDelta{gui::ScrollDelta::Pixels, {0, 100}});
  EXPECT_EQ(ed().scroll_y, 0);
}

}  // namespace
