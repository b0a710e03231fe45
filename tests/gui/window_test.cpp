/*
 * Drives the gui toolkit end to end, from a built element tree through layout, painting and input
 * to what a view records. A window test opens a view through the fixture, simulates input or
 * advances a test clock, then checks the bounds kept per id, the pixels, or the log and click
 * count held by the probe. Text tests skip the window and call a text system directly, comparing
 * offsets, cache counters and painted images. Listeners run against state that the test reads back
 * later, so a simulated event or a draw has to come before the check that depends on it.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <filesystem>
#include <new>

#include "actions/register.h"
#include "actions/text_input_commands.h"
#include "gui/element.h"
#include "gui/qt/painter.h"
#include "gui/scene.h"
#include "gui/test.h"
#include "gui/text.h"
#include "probe.h"
#include "support/temp_dir.h"

namespace {

using namespace gui;
using gui::test::TestApp;
using gui::test::TestWindow;

using gui::test::Probe;
using WindowTest = gui::test::ProbeTest;

// The test window is 400 by 300, so the column gives the title its own height and the flexible
// body the remaining 265 pixels. The inner box sits 4 pixels inside the body, and since bounds are
// in window coordinates its top is 35 + 4 = 39.
TEST_F(WindowTest, ElementBoundsAreRecordedPerId) {
  auto w = open([](Probe&, Window&, Context<Probe>&) -> AnyElement {
    return div()
        .size_full()
        .flex()
        .flex_col()
        .child(div().id("title").h(rems(2.1875)).min_h(px(30)).px(px(8)).w_full())
        .child(div().id("body").flex_1().child(div().id("inner").m(px(4)).size(px(20))));
  });
  // 2.1875 rem come to 35 pixels at 16 pixels per rem, which is above the 30 pixel minimum, so the
  // minimum plays no part here.
  EXPECT_EQ(w.bounds_of("title"), (Bounds{{0, 0}, {400, 35}}));
  EXPECT_EQ(w.bounds_of("body"), (Bounds{{0, 35}, {400, 265}}));
  EXPECT_EQ(w.bounds_of("inner"), (Bounds{{4, 39}, {20, 20}}));
  w.window().set_rem_size(8);  // zoom out: rems shrink, the px minimum holds
  w.draw();
  // At 8 pixels per rem the height would be 2.1875 * 8 = 17.5, so the minimum of 30 decides.
  EXPECT_EQ(w.bounds_of("title")->size.height, 30);
}

// An allocation that fails while a frame is built (a view's render, the layout) leaves
// that frame not drawn: the window keeps its last frame, answers on, and draws the next.
TEST_F(WindowTest, AFrameThatRunsOutOfMemoryIsNotDrawnAndTheNextOneIs) {
  // The render callback reads both variables by reference, so the test changes what the next frame
  // does without opening another window.
  bool out_of_memory = false;
  std::string label = "first";
  auto w = open([&](Probe&, Window&, Context<Probe>&) -> AnyElement {
    if (out_of_memory) throw std::bad_alloc();
    return div().size_full().child(div().id(label).size(px(20)));
  });
  ASSERT_TRUE(w.bounds_of("first"));
  out_of_memory = true;
  // The label changes together with the failure, so finding "first" afterwards can only mean that
  // the previous frame's bounds were kept, not that the view rendered again.
  label = "second";
  notify();
  EXPECT_NO_THROW(t.run_until_parked());
  EXPECT_TRUE(w.bounds_of("first")) << "the last frame stays";
  out_of_memory = false;
  notify();
  t.run_until_parked();
  EXPECT_TRUE(w.bounds_of("second"));
  EXPECT_FALSE(w.bounds_of("first"));
}

// What waits for the screen runs once, after the next frame presented there: at once for
// a window shown, and for a frame painted ahead once the window system shows it.
TEST_F(WindowTest, WhatWaitsForTheScreenRunsOnceAFrameIsOnIt) {
  auto w = open([](Probe&, Window&, Context<Probe>&) -> AnyElement { return div().size_full(); });
  std::vector<int> presents_seen;
  // Each call registers one callback, which stores the presentation count at the moment it runs.
  // The stored number therefore tells which frame released it, and the length of the vector tells
  // how many callbacks ran.
  const auto wait = [&] {
    w.window().when_shown([&](App&) { presents_seen.push_back(w.platform().presented); });
  };
  wait();
  // Registering runs nothing by itself, even though the window is already open.
  EXPECT_TRUE(presents_seen.empty());
  const int before = w.platform().presented;
  w.window().refresh();
  w.draw();
  EXPECT_EQ(presents_seen, std::vector<int>{before + 1});
  // A second frame with nothing newly registered shows that the first callback was used up by the
  // frame before.
  w.window().refresh();
  w.draw();
  EXPECT_EQ(presents_seen.size(), 1u);
  // From here a drawn frame does not count as being on the screen, so the callback registered next
  // has to outlast the draw and is released only by frame_shown().
  w.platform().showing = false;
  wait();
  w.window().refresh();
  w.draw();
  EXPECT_EQ(presents_seen.size(), 1u);
  w.window().frame_shown();
  EXPECT_EQ(presents_seen.size(), 2u);
}

// Both boxes register a capture and a bubble listener, so one press on the inner box shows the
// whole route: down the tree from the root, then back up from the leaf.
TEST_F(WindowTest, MouseListenersCaptureRootFirstAndBubbleLeafFirst) {
  auto w = open([](Probe&, Window&, Context<Probe>& cx) -> AnyElement {
    // The returned listener holds name and stop by value because it runs after render has
    // returned. The context is taken by reference, which is enough since logger itself is called
    // only while rendering.
    auto logger = [&cx](std::string name, bool stop) {
      return cx.listener([name, stop](Probe& p, const MouseDownEvent&, Window& w, Context<Probe>&) {
        p.log.push_back(name);
        if (stop) w.stop_propagation();
      });
    };
    return div()
        .id("outer")
        .size_full()
        .capture_any_mouse_down(logger("outer capture", false))
        .on_mouse_down(MouseButton::Left, logger("outer bubble", false))
        .child(div()
                   .id("inner")
                   .size(px(50))
                   .capture_any_mouse_down(logger("inner capture", false))
                   .on_mouse_down(MouseButton::Left, logger("inner bubble", false)));
  });
  w.simulate_click(w.center_of("inner"));
  EXPECT_EQ(log(), (std::vector<std::string>{"outer capture", "inner capture", "inner bubble",
                                             "outer bubble"}));
  clear_log();
  // The inner box covers 50 by 50 pixels at the window's corner, so this press hits the outer box
  // alone and the inner listeners must stay out of both phases.
  w.simulate_click(Point{200, 200});  // outside the inner box
  EXPECT_EQ(log(), (std::vector<std::string>{"outer capture", "outer bubble"}));
}

// The cover is a later sibling stretched over the whole window and has no listener of its own. An
// empty log therefore means that it blocked the press, not that it handled it.
TEST_F(WindowTest, OccludingLayersBlockWhatLiesBeneath) {
  auto w = open([](Probe&, Window&, Context<Probe>& cx) -> AnyElement {
    return div()
        .size_full()
        .relative()
        .child(div().id("below").size(px(100)).on_mouse_down(
            MouseButton::Left, cx.listener([](Probe& p, const MouseDownEvent&, Window&,
                                              Context<Probe>&) { p.log.push_back("below"); })))
        .child(div().id("cover").absolute().inset(px(0)).occlude());
  });
  w.simulate_click(Point{50, 50});
  EXPECT_TRUE(log().empty());
}

TEST_F(WindowTest, ClickNeedsPressAndReleaseOnTheSameElement) {
  auto w = open([](Probe&, Window&, Context<Probe>& cx) -> AnyElement {
    auto count =
        cx.listener([](Probe& p, const ClickEvent&, Window&, Context<Probe>&) { ++p.clicks; });
    return div()
        .flex()
        .size_full()
        .child(div().id("a").size(px(40)).on_click(count))
        .child(div().id("b").size(px(40)));
  });
  w.simulate_click(w.center_of("a"));
  EXPECT_EQ(probe.read(t.app()).clicks, 1);
  // The press lands on "a" and the release on "b", so neither element gets both halves of a click
  // and the count stays at 1.
  w.simulate_mouse_down(w.center_of("a"));
  w.simulate_mouse_move(w.center_of("b"), MouseButton::Left);
  w.simulate_mouse_up(w.center_of("b"));
  EXPECT_EQ(probe.read(t.app()).clicks, 1);
}

// Each frame is drawn into the lists of the frame before the last: what an element
// left behind there (its box, its hitbox, its listener, its bounds) is gone from them.
TEST_F(WindowTest, AnElementGoneLeavesNothingInTheFramesDrawnAfter) {
  // What is rendered depends on the click count: the first click raises it to 1, and from then on
  // the root is drawn without its child.
  auto w = open([](Probe& p, Window&, Context<Probe>& cx) -> AnyElement {
    auto count =
        cx.listener([](Probe& p, const ClickEvent&, Window&, Context<Probe>&) { ++p.clicks; });
    Div root = div().flex().size_full();
    if (p.clicks == 0) root.child(div().id("a").size(px(40)).bg(rgb(0xff0000)).on_click(count));
    return root;
  });
  // The position is taken while "a" is still drawn, because its bounds can no longer be looked up
  // once it is gone.
  const Point at = w.center_of("a");
  w.simulate_click(at);
  ASSERT_EQ(probe.read(t.app()).clicks, 1);
  // With lists reused from the frame before the last, two sets take turns. Three frames refill
  // both of them and come back to the first, so a leftover in either would show.
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    probe.update(t.app(), [](Probe&, Context<Probe>& cx) { cx.notify(); });
    w.draw();
    EXPECT_FALSE(w.bounds_of("a"));
    // The root has no background, so once the child is gone a correct frame paints nothing at all.
    EXPECT_TRUE(w.window().scene().primitives.empty());
    // A hitbox or listener left over from an earlier frame would show up here as a second click.
    w.simulate_click(at);
    EXPECT_EQ(probe.read(t.app()).clicks, 1);
  }
}

// The row's hover style depends on the cursor being over the row itself, while the close box takes
// its style from the group named "row", wherever in that row the cursor is.
TEST_F(WindowTest, HoverRedrawsWithTheHoverStyleAndGroupHover) {
  auto w = open([](Probe&, Window&, Context<Probe>&) -> AnyElement {
    return div()
        .size_full()
        .bg(rgb(0x000000))
        .child(
            div()
                .id("row")
                .group("row")
                .h(px(40))
                .w_full()
                .bg(rgb(0x101010))
                .hover([](StyleRefinement& s) { s.bg(rgb(0x232323)); })
                .child(div()
                           .id("close")
                           .size(px(20))
                           .bg(rgb(0x101010))
                           .group_hover("row", [](StyleRefinement& s) { s.bg(rgb(0xC42B1C)); })));
  });
  // The mask drops the alpha byte so that only red, green and blue are compared. The point lies in
  // the row but to the right of the 20 pixel close box.
  EXPECT_EQ(w.pixel({300, 20}) & 0xffffff, 0x101010u);
  w.simulate_mouse_move({300, 20});
  EXPECT_EQ(w.pixel({300, 20}) & 0xffffff, 0x232323u);
  // The cursor is at x = 300, far from the close box at the left end, so its new color can only
  // come from the group hover.
  EXPECT_EQ(w.pixel({10, 10}) & 0xffffff, 0xC42B1Cu);
  w.simulate_mouse_move({300, 200});
  EXPECT_EQ(w.pixel({300, 20}) & 0xffffff, 0x101010u);
}

// A close button hidden until its row is hovered, as tabs have: hovering the group shows
// it with its content, leaving hides it again.
TEST_F(WindowTest, GroupHoverShowsWhatTheBaseStyleHides) {
  auto w = open([](Probe&, Window&, Context<Probe>&) -> AnyElement {
    return div()
        .size_full()
        .bg(rgb(0x000000))
        .child(
            div()
                .id("row")
                .group("row")
                .h(px(40))
                .w_full()
                .bg(rgb(0x101010))
                .child(div()
                           .size(px(20))
                           .p(px(5))
                           .bg(rgb(0x232323))
                           .invisible()
                           .group_hover("row", [](StyleRefinement& s) { s.style().visible = true; })
                           .child(div().size(px(10)).bg(rgb(0xC42B1C)))));
  });
  // Two points tell the box from its content: (2, 2) lies in the 5 pixel padding, and (10, 10) in
  // the child that spans 5 to 15. While the box is invisible both show the row behind it.
  EXPECT_EQ(w.pixel({2, 2}) & 0xffffff, 0x101010u);
  EXPECT_EQ(w.pixel({10, 10}) & 0xffffff, 0x101010u);
  w.simulate_mouse_move({300, 20});
  EXPECT_EQ(w.pixel({2, 2}) & 0xffffff, 0x232323u);
  EXPECT_EQ(w.pixel({10, 10}) & 0xffffff, 0xC42B1Cu);
  w.simulate_mouse_move({300, 200});
  EXPECT_EQ(w.pixel({10, 10}) & 0xffffff, 0x101010u);
}

// The payload of a drag. The same type is named by on_drag and on_drop, which is how the target
// below comes to receive what the source carries.
struct Tab {
  int index;
};

TEST_F(WindowTest, DragStartsAfterASmallMoveAndDropsOnATarget) {
  auto w = open([](Probe&, Window&, Context<Probe>& cx) -> AnyElement {
    return div()
        .flex()
        .size_full()
        .child(div().id("tab").size(px(60)).on_drag<Tab>(
            Tab{3},
            [](const Tab&, Point, Window&, App&) { return AnyElement(div().size(px(10))); }))
        .child(div().id("target").size(px(60)).on_drop<Tab>(
            [weak = cx.weak_self()](const Tab& tab, Window&, App& app) {
              // The drop handler holds a weak handle to the view and reaches it through the app,
              // so the listener does not by itself keep the view alive.
              weak.update(app, [&](Probe& p, Context<Probe>&) {
                p.log.push_back("dropped " + std::to_string(tab.index));
              });
            }));
  });
  Point start = w.center_of("tab");
  w.simulate_mouse_down(start);
  // One pixel with the button down is still treated as a press. The next move is measured from the
  // same start and, at 5 pixels, is far enough to begin the drag.
  w.simulate_mouse_move({start.x + 1, start.y}, MouseButton::Left);
  EXPECT_FALSE(t.app().has_active_drag());
  w.simulate_mouse_move({start.x + 5, start.y}, MouseButton::Left);
  EXPECT_TRUE(t.app().has_active_drag());
  w.simulate_mouse_move(w.center_of("target"), MouseButton::Left);
  // The release both delivers the payload to the element under the cursor and ends the drag, which
  // the two checks below look at separately.
  w.simulate_mouse_up(w.center_of("target"));
  EXPECT_EQ(log(), (std::vector<std::string>{"dropped 3"}));
  EXPECT_FALSE(t.app().has_active_drag());
}

TEST_F(WindowTest, AnimationsReplayOncePerAppearanceOfTheirId) {
  bool shown = true;
  // Collects the progress handed to the animation callback, so the last entry is the value used by
  // the latest frame that drew the element.
  std::vector<float> seen;
  auto w = open([&](Probe&, Window&, Context<Probe>&) -> AnyElement {
    auto root = div().size_full();
    if (shown) {
      root.child(with_animation<Div>(div().size(px(10)), "fade", Animation{milliseconds(170)},
                                     [&](Div d, float p) {
                                       seen.push_back(p);
                                       return std::move(d).opacity(p);
                                     }));
    }
    return root;
  });
  EXPECT_EQ(seen.back(), 0);
  EXPECT_TRUE(w.window().needs_redraw());  // frames keep coming while it runs
  // Half of the 170 milliseconds gives a progress of 85 / 170 = 0.5, which also shows that this
  // animation runs linearly.
  t.advance_clock(milliseconds(85));
  EXPECT_NEAR(seen.back(), 0.5, 0.01);
  // The clock now stands at 285 milliseconds, well past the end, and progress stops at exactly 1
  // instead of growing further.
  t.advance_clock(milliseconds(200));
  EXPECT_EQ(seen.back(), 1);
  w.draw();
  EXPECT_FALSE(w.window().needs_redraw());  // finished: no more frames
  EXPECT_EQ(seen.back(), 1);
  shown = false;
  // This draw is needed: a whole frame without the "fade" id is what ends its appearance. Setting
  // shown to false and back with no frame between would leave the animation finished.
  w.draw();
  shown = true;
  w.draw();
  EXPECT_EQ(seen.back(), 0);  // a fresh appearance starts again
}

// All three boxes cover the same 100 pixels. In tree order the base would come last and lie on
// top, so the result shows that deferred elements go above ordinary ones and that the higher
// priority wins whatever the order of the children.
TEST_F(WindowTest, DeferredOverlaysPaintAndHitTestAboveByPriority) {
  auto w = open([](Probe&, Window&, Context<Probe>& cx) -> AnyElement {
    auto mark = [&cx](std::string name) {
      return cx.listener([name](Probe& p, const MouseDownEvent&, Window& w, Context<Probe>&) {
        p.log.push_back(name);
        w.stop_propagation();
      });
    };
    return div()
        .size_full()
        .relative()
        .child(deferred(AnyElement(div()
                                       .id("palette")
                                       .absolute()
                                       .top(px(0))
                                       .left(px(0))
                                       .size(px(100))
                                       .bg(rgb(0x0000ff))
                                       .on_mouse_down(MouseButton::Left, mark("palette"))))
                   .priority(2))
        .child(deferred(AnyElement(div()
                                       .id("menu")
                                       .absolute()
                                       .top(px(0))
                                       .left(px(0))
                                       .size(px(100))
                                       .bg(rgb(0x00ff00))
                                       .on_mouse_down(MouseButton::Left, mark("menu"))))
                   .priority(1))
        .child(div()
                   .id("base")
                   .size(px(100))
                   .bg(rgb(0xff0000))
                   .on_mouse_down(MouseButton::Left, mark("base")));
  });
  // Painting and hit testing are checked at the same point, because they have to agree: the box
  // seen on top must also be the one that gets the press. Its handler stops propagation, so one
  // entry in the log names the topmost listener.
  EXPECT_EQ(w.pixel({50, 50}) & 0xffffff, 0x0000ffu);
  w.simulate_click(Point{50, 50});
  EXPECT_EQ(log(), (std::vector<std::string>{"palette"}));
}

// The arguments are the anchor point, the corner of the popup placed on it, the popup's size and
// the window's size.
TEST_F(WindowTest, AnchoredPopupsStayInsideTheWindow) {
  // The popup would reach past the right and bottom edges, so it is pulled back to leave 8 pixels:
  // 400 - 100 - 8 = 292 and 300 - 50 - 8 = 242.
  EXPECT_EQ(anchored_origin({390, 290}, Corner::TopLeft, {100, 50}, {400, 300}), (Point{292, 242}));
  // Anchored by its bottom right corner, the popup's origin is the point less its size, (50 - 30,
  // 60 - 20). That fits, so nothing is adjusted.
  EXPECT_EQ(anchored_origin({50, 60}, Corner::BottomRight, {30, 20}, {400, 300}), (Point{20, 40}));
  // The same 8 pixel margin holds at the top and left, where an origin of 2 is moved to 8.
  EXPECT_EQ(anchored_origin({2, 2}, Corner::TopLeft, {30, 20}, {400, 300}), (Point{8, 8}));
}

TEST_F(WindowTest, UniformListRendersOnlyVisibleRowsAndScrollsToAnItem) {
  // The handle lives outside the render callback, so a scroll request made between frames reaches
  // the list built in the next one.
  ScrollHandle handle;
  std::vector<std::pair<size_t, size_t>> ranges;
  auto w = open([&](Probe&, Window&, Context<Probe>&) -> AnyElement {
    return div().size_full().child(uniform_list("rows", 1000,
                                                [&](size_t first, size_t end, Window&, App&) {
                                                  ranges.push_back({first, end});
                                                  std::vector<AnyElement> rows;
                                                  for (size_t i = first; i < end; ++i)
                                                    rows.push_back(
                                                        div().id(ElementId("row", i)).h(px(20)));
                                                  return rows;
                                                })
                                       .size_full()
                                       .track_scroll(handle));
  });
  // The 300 pixel window holds 15 rows of 20 pixels, and the list asks for one more than that,
  // giving the half-open range from 0 to 16.
  EXPECT_EQ(ranges.back(), (std::pair<size_t, size_t>{0, 16}));
  EXPECT_TRUE(w.bounds_of("row-15"));
  EXPECT_FALSE(w.bounds_of("row-40"));
  handle.scroll_to_item(500);
  w.draw();
  // The list scrolls only as far as needed to show the row, which brings it to the bottom edge.
  // Row 500 ends at 501 * 20 = 10020, so the offset is 10020 - 300 = 9720.
  EXPECT_EQ(w.bounds_of("row-500")->bottom(), 300);
  w.simulate_scroll({100, 100}, ScrollDelta{ScrollDelta::Pixels, {0, 100}});
  // A positive delta moves the content down, that is, back towards the start. The offset falls to
  // 9620, and row 495, which ends at 9920, now touches the bottom edge.
  EXPECT_EQ(w.bounds_of("row-495")->bottom(), 300);
}

TEST_F(WindowTest, OverflowScrollKeepsItsOffsetPerId) {
  auto w = open([](Probe&, Window&, Context<Probe>&) -> AnyElement {
    // Thirty items of 50 pixels make 1500 pixels of content in a 300 pixel view. The items must
    // not shrink, or the column would squeeze them to fit and leave nothing to scroll.
    std::vector<AnyElement> items;
    for (int i = 0; i < 30; ++i)
      items.push_back(div().id(ElementId("item", i)).h(px(50)).flex_none());
    return div().id("list").size_full().flex().flex_col().overflow_y_scroll().children(
        std::move(items));
  });
  w.simulate_scroll({10, 10}, ScrollDelta{ScrollDelta::Pixels, {0, -120}});
  // The element tree is built anew for a frame, so the offset has to be kept under the id "list"
  // for the scroll to show in the bounds.
  EXPECT_EQ(w.bounds_of("item-0")->top(), -120);
  w.simulate_scroll({10, 10}, ScrollDelta{ScrollDelta::Pixels, {0, -5000}});
  // Only 1500 - 300 = 1200 pixels can be scrolled. The two deltas add up to 5120, and the offset
  // stops where the last item meets the bottom edge.
  EXPECT_EQ(w.bounds_of("item-29")->bottom(), 300);  // clamped at the end
}

TEST_F(WindowTest, KeysReachTheFocusedElementsActionsAndText) {
  actions::register_all();
  // The binding applies only in the "TextInput" context, which the field declares and the
  // surrounding "Workspace" element does not.
  t.app().bind_keys({KeyBinding::make<text_input::Submit>("enter", "TextInput")});
  // Created once outside render, so that successive frames track the same focus and the test can
  // query it.
  FocusHandle focus = FocusHandle::create();
  // A minimal text receiver: it reports no selection, no marked text and no positions, and keeps
  // only the text that is inserted.
  struct Input : InputHandler {
    std::string* typed;
    std::optional<Utf16Selection> selected_text_range() override { return std::nullopt; }
    std::optional<Utf16Range> marked_text_range() override { return std::nullopt; }
    std::optional<std::string> text_for_range(Utf16Range, Utf16Range*) override { return ""; }
    // The range is ignored and the text appended, which is enough here because the test only types
    // forward.
    void replace_text_in_range(std::optional<Utf16Range>, std::string_view t) override {
      *typed += t;
    }
    void replace_and_mark_text_in_range(std::optional<Utf16Range>, std::string_view,
                                        std::optional<Utf16Range>) override {}
    void unmark_text() override {}
    std::optional<Bounds> bounds_for_range(Utf16Range) override { return std::nullopt; }
    std::optional<size_t> character_index_for_point(Point) override { return std::nullopt; }
  };
  std::string typed;
  auto w = open([&](Probe&, Window&, Context<Probe>& cx) -> AnyElement {
    return div()
        .size_full()
        .key_context("Workspace")
        .child(div()
                   .id("field")
                   .key_context("TextInput")
                   .track_focus(focus)
                   .size(px(100))
                   .on_action<text_input::Submit>(
                       cx.listener([](Probe& p, const text_input::Submit&, Window&,
                                      Context<Probe>&) { p.log.push_back("submit"); }))
                   .child(canvas([](Bounds, PaintContext&, App&) { return std::any(); },
                                 [&](Bounds, std::any&, PaintContext& cx, App&) {
                                   // The handler is registered during paint, tied to the focus
                                   // handle, and made afresh whenever the canvas is painted. The
                                   // typed text therefore lives outside it, behind the pointer,
                                   // and survives from one frame to the next.
                                   auto h = std::make_shared<Input>();
                                   h->typed = &typed;
                                   cx.window().handle_input(focus, h);
                                 })
                              .size_full()));
  });
  w.simulate_keystrokes("a");
  EXPECT_EQ(typed, "");                    // nothing focused yet
  w.simulate_click(w.center_of("field"));  // a press on a focusable element focuses it
  EXPECT_TRUE(focus.is_focused(w.window()));
  // The letters arrive as text, with shift-x giving a capital X, while enter matches the binding
  // and becomes the Submit action. It must therefore show up in the log and not in the typed text.
  w.simulate_keystrokes("h i shift-x enter");
  EXPECT_EQ(typed, "hiX");
  EXPECT_EQ(log(), (std::vector<std::string>{"submit"}));
}

// Indices count bytes, not characters. The characters start at bytes 0, 1, 3 and 7 and the text
// ends at 8, so an index can fall inside a character and still needs a position.
TEST(Text, OffsetsArePerUtf8ByteAndShapedLinesAreCached) {
  gui::test::ensure_qt();
  TextSystem ts;
  TextRun run;
  run.len = 8;  // "a", "é" (2 bytes), "😀" (4 bytes), "b"
  run.font = Font{"DejaVu Sans Mono"};
  std::vector<TextRun> runs{run};
  auto line = ts.shape_line("aé😀b", 14, runs);
  // One entry for each of the 8 bytes and one more for the end of the line.
  ASSERT_EQ(line->boundary_x.size(), 9u);
  EXPECT_EQ(line->x_for_index(0), 0);
  EXPECT_GT(line->x_for_index(1), 0);
  EXPECT_EQ(line->x_for_index(2), line->x_for_index(3));  // inside é: the next boundary
  EXPECT_GT(line->x_for_index(3), line->x_for_index(1));
  EXPECT_EQ(line->x_for_index(8), line->width);
  // The closest index clamps to the ends of the line, whereas index_for_x answers only for a
  // position on the text, so the right edge itself already has no index.
  EXPECT_EQ(line->closest_index_for_x(-5), 0u);
  EXPECT_EQ(line->closest_index_for_x(line->width + 50), 8u);
  EXPECT_EQ(line->index_for_x(line->width), std::nullopt);
  EXPECT_EQ(line->index_for_x(line->x_for_index(1) + 0.5f), 1u);
  size_t shaped = ts.shaped_count();
  ts.shape_line("aé😀b", 14, runs);  // drawn again, frames later
  EXPECT_EQ(ts.shaped_count(), shaped);
  ts.shape_line("aé😀b", 15, runs);  // another size is another line
  EXPECT_EQ(ts.shaped_count(), shaped + 1);
}

// The cache is bounded: past its budget the least recently used line goes, and one
// used since stays.
TEST(Text, ShapedLineCacheDropsTheLeastRecentlyUsedPastItsBudget) {
  gui::test::ensure_qt();
  TextSystem ts;
  TextRun run;
  run.font = Font{"DejaVu Sans Mono"};
  // The run has to cover the text exactly, so its length is set again for each string. All the
  // strings used are five letters long in one monospace font, which keeps their cache cost close
  // to that of the first.
  auto shape = [&](const std::string& text) {
    run.len = text.size();
    return ts.shape_line(text, 14, {run});
  };
  shape("first");
  const size_t one = ts.cached_bytes();
  ts.set_cache_budget(one * 2 + one / 2);  // room for two such lines
  shape("other");
  shape("first");  // used again: now the most recent
  // The count is taken after the repeat of "first", which was served from the cache. Shaping
  // "third" then adds one, finding "first" again adds none, and bringing back the dropped "other"
  // adds the second.
  const size_t shaped = ts.shaped_count();
  shape("third");  // over the budget: "other" goes
  EXPECT_LE(ts.cached_bytes(), one * 2 + one / 2);
  shape("first");
  EXPECT_EQ(ts.shaped_count(), shaped + 1);
  shape("other");
  EXPECT_EQ(ts.shaped_count(), shaped + 2);
}

// Text set on a terminal's cells draws the glyphs the shaper would, at the cells, and
// answers positions by cell; what it cannot set plainly it leaves to the shaper.
// A line's first paint draws its glyphs straight; a later one blits the raster made
// then. Both must put the same pixels in the same places, at any fractional origin and
// under a translation, or text would shift when a line is painted a second time.
TEST(Text, AFirstPaintAndALaterBlitPaintAlike) {
  gui::test::ensure_qt();
  TextSystem ts;
  TextRun run;
  run.font = Font{"DejaVu Sans"};
  run.color = rgb(0xEBEBEB);
  // The second run has its own background and text color, so the comparison covers a filled
  // background and a color change within a line as well as plain glyphs.
  TextRun marked = run;
  marked.len = 6;
  marked.background = rgb(0x264F78);
  marked.color = rgb(0xFFCC66);
  // The origins mix whole and fractional values, one just below a half and one negative, since
  // rounding to pixels is where two ways of painting would drift apart.
  for (const float x : {4.f, 4.25f, 4.5f, 4.75f, 5.49f, -0.5f})
    for (const float y : {3.f, 3.5f, 3.7f}) {
      SCOPED_TRACE(testing::Message() << "origin " << x << ", " << y);
      // A new line each time: its first paint is the straight one.
      const std::string text = "Wavy fj, g(q) " + std::to_string(x) + std::to_string(y);
      // The marked run takes the last 6 bytes, which are the decimals std::to_string writes for y.
      // For x = 4 and y = 3 the text has 14 + 8 + 8 = 30 bytes, so the first run covers 24.
      run.len = text.size() - marked.len;
      auto line = ts.shape_line(text, 14.5f, {run, marked});
      ASSERT_TRUE(line);
      // A new scene and image for each call, but the same line object, so the raster kept from the
      // first paint is there for the second.
      auto paint = [&](QPointF shift) {
        Scene scene;
        scene.primitives.push_back({TextPrim{line, nullptr, {x, y}, 21}});
        QImage img(200, 40, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::black);
        QPainter p(&img);
        p.translate(shift);
        gui::qt::paint_scene(scene, p);
        return img;
      };
      const QPointF shift(10.5, 6.25);
      // The order matters: the first declarator is evaluated completely before the second, so the
      // first image comes from the direct paint and the second from the blit.
      QImage first = paint(shift), again = paint(shift);
      int inked = 0, differing = 0;
      for (int py = 0; py < first.height(); ++py)
        for (int px = 0; px < first.width(); ++px) {
          const QRgb a = first.pixel(px, py), b = again.pixel(px, py);
          inked += qGray(a) > 60;
          // A channel may differ by up to 8 of 255, which leaves room for rounding in blending,
          // but a glyph moved by part of a pixel would change its edges by more.
          differing += std::abs(qRed(a) - qRed(b)) > 8 || std::abs(qGreen(a) - qGreen(b)) > 8 ||
                       std::abs(qBlue(a) - qBlue(b)) > 8;
        }
      // Guards against a comparison that passes because both images are blank.
      EXPECT_GT(inked, 100);
      EXPECT_EQ(differing, 0);
    }
}

// A run of DejaVu Sans Mono, as code and terminal text are set, `len` bytes long.
TextRun mono_run(uint32_t color, float weight, size_t len) {
  TextRun r;
  r.font = Font{"DejaVu Sans Mono"};
  r.font.weight = weight;
  r.color = rgb(color);
  r.len = len;
  return r;
}

// One text primitive painted on black, `width` pixels wide.
QImage paint_text(Primitive prim, int width) {
  Scene scene;
  scene.primitives.push_back(std::move(prim));
  QImage img(width, 28, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::black);
  QPainter p(&img);
  gui::qt::paint_scene(scene, p);
  return img;
}

// How many pixels of `a` are inked, and how many of them `b` inks differently.
std::pair<int, int> ink_difference(const QImage& a, const QImage& b) {
  int inked = 0, differing = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      // The image starts out black, so a gray value above 60 means that something visible was
      // painted there.
      inked += qGray(a.pixel(x, y)) > 60;
      // Differences are counted over the whole area of the first image, so ink present only in the
      // second counts too. The second image must be at least as large as the first.
      differing += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 60;
    }
  return {inked, differing};
}

TEST(Text, CellSetTextMatchesShapedMonospaceText) {
  gui::test::ensure_qt();
  TextSystem ts;
  const TextRun plain = mono_run(0xEBEBEB, 400, 6);  // "ls -la"
  const TextRun bold = mono_run(0x66CCFF, 700, 5);   // " src/"
  const std::string text = "ls -la src/";
  // The advance of one character in the plain font serves as the cell width for both runs,
  // including the bold one.
  const float cell = ts.advance("m", plain.font, 14);
  auto cells = ts.shape_cells(text, 14, {plain, bold}, cell);
  auto shaped = ts.shape_line(text, 14, {plain, bold});
  ASSERT_TRUE(cells && shaped);
  EXPECT_FLOAT_EQ(cells->width, text.size() * cell);
  EXPECT_NEAR(cells->width, shaped->width, 0.5);
  // A position 3.2 cells in lies within cell 3, so the index is 3. The closest boundary is a
  // different question: 3.7 cells is nearer to 4.
  EXPECT_EQ(cells->index_for_x(cell * 3.2f), 3u);
  EXPECT_EQ(cells->index_for_x(cells->width), std::nullopt);
  EXPECT_EQ(cells->closest_index_for_x(cell * 3.7f), 4u);
  EXPECT_EQ(cells->closest_index_for_x(-4), 0u);

  const auto [inked, differing] =
      ink_difference(paint_text({TextPrim{cells, nullptr, {4, 4}, 20}}, 140),
                     paint_text({TextPrim{shaped, nullptr, {4, 4}, 20}}, 140));
  EXPECT_GT(inked, 100);
  // Up to a twentieth of the inked pixel count may differ, since glyphs set at cell positions need
  // not match the shaper's antialiasing exactly.
  EXPECT_LT(differing, inked / 20);

  // Neither text can be given one cell per byte: the accented letter takes two bytes, and a tab
  // has no fixed width. The null result tells the caller to use the shaper.
  for (std::string odd : {"caf\xc3\xa9", "tab\there"}) {
    TextRun r = plain;
    r.len = odd.size();
    EXPECT_EQ(ts.shape_cells(odd, 14, {r}, cell), nullptr) << odd;
  }
}

// Code in a plain monospace font is set on cells instead of shaped: the same places for
// every byte and the same ink as the shaper gives, which the wrapped text still uses.
TEST(Text, PlainMonospaceCodeIsSetOnCellsAsTheShaperWouldSetIt) {
  gui::test::ensure_qt();
  TextSystem ts;
  // Holds sequences such as "fi", "ffi", "->" and "!=", which fonts may join into ligatures, so a
  // font that did so would break the match between cells and shaper.
  const std::string text = "if (a->b != fi) { return x >= 1 && y <= 2; }  // ffi == ->";
  const TextRun keyword = mono_run(0xC586C0, 700, 2);
  const TextRun code = mono_run(0xEBEBEB, 400, text.size() - 2);
  const std::vector<TextRun> runs = {keyword, code};
  const auto cell = ts.plain_cell_width(text, 14, runs);
  ASSERT_TRUE(cell);
  EXPECT_NEAR(*cell, ts.advance("M", code.font, 14), 1e-3);

  auto line = ts.shape_line(text, 14, runs);
  // Wrapping with no width gives a single row from the shaper, which serves as the reference for
  // the line set on cells.
  auto shaped = ts.shape_wrapped(text, 14, runs, std::nullopt);
  ASSERT_TRUE(line && shaped);
  EXPECT_NEAR(line->width, shaped->width, 0.5);
  // The end index is included, so the position after the last byte is compared too.
  for (size_t b = 0; b <= text.size(); ++b) {
    auto at = shaped->position_for_index(b, 20);
    ASSERT_TRUE(at) << b;
    EXPECT_NEAR(line->x_for_index(b), at->x, 0.5) << "byte " << b;
  }
  const auto [inked, differing] =
      ink_difference(paint_text({TextPrim{line, nullptr, {4, 4}, 20}}, 520),
                     paint_text({TextPrim{nullptr, shaped, {4, 4}, 20}}, 520));
  EXPECT_GT(inked, 500);
  EXPECT_LT(differing, inked / 20);

  // What the cells cannot set alike is shaped.
  TextRun sans = code;
  sans.font = Font{"DejaVu Sans"};
  sans.len = text.size();
  EXPECT_FALSE(ts.plain_cell_width(text, 14, {sans}));  // a proportional font
  TextRun one = code;
  one.len = 6;
  EXPECT_FALSE(ts.plain_cell_width("caf\xc3\xa9", 14, {one}));  // not ASCII
  one.len = 3;
  EXPECT_FALSE(ts.plain_cell_width("return", 14, {one}));  // runs short of the text
}

TEST(Text, UnwrappedTextKeepsEveryCharacterOnOneRow) {
  gui::test::ensure_qt();
  TextSystem ts;
  TextRun run;
  run.len = 6;
  run.font = Font{"DejaVu Sans"};
  // The text contains spaces where a break would be possible. With no width given they must not be
  // used, and the single row has to end at byte 6.
  auto rows = ts.shape_wrapped("1 of 3", 11, {run}, std::nullopt);
  ASSERT_EQ(rows->rows.size(), 1u);
  EXPECT_EQ(rows->rows[0].end, 6u);
  EXPECT_NEAR(rows->width, ts.shape_line("1 of 3", 11, {run})->width, 0.5);
}

TEST_F(WindowTest, TextWrapsTruncatesAndScreenshotsSave) {
  auto w = open([](Probe&, Window&, Context<Probe>&) -> AnyElement {
    return div()
        .size_full()
        .bg(rgb(0x181918))
        .text_color(rgb(0xEBEBEB))
        .font_family("DejaVu Sans")
        .text_size(px(14))
        .flex()
        .flex_col()
        .child(div().id("wrapped").w(px(120)).child("a long label that has to wrap over rows"))
        .child(div().id("cut").w(px(80)).truncate().child("a label that is cut with an ellipsis"));
  });
  // One line is about 14 * 1.618 = 22.7 pixels high, so more than 30 means that the label took at
  // least two rows.
  EXPECT_GT(w.bounds_of("wrapped")->size.height, 30);
  float line = 14 * 1.618f;
  // The truncated label is also too long for its 80 pixels, yet it has to keep the height of a
  // single line.
  EXPECT_NEAR(w.bounds_of("cut")->size.height, line, 0.5);
  test_support::TempDir dir;
  auto png = dir / "window.png";
  EXPECT_TRUE(w.screenshot(png));
  EXPECT_GT(std::filesystem::file_size(png), 100u);
}

TEST_F(WindowTest, CloseGoesThroughShouldCloseHandlers) {
  auto w = open([](Probe&, Window&, Context<Probe>&) -> AnyElement { return div(); });
  // Captured by reference, so one handler refuses the first request and accepts the second.
  // Closing this only window is then what makes the platform quit.
  bool allow = false;
  auto sub = w.window().on_should_close([&](Window&, App&) { return allow; });
  w.window().request_close();
  EXPECT_FALSE(t.platform().quit_called);
  allow = true;
  w.window().request_close();
  EXPECT_TRUE(t.platform().quit_called);
}

}  // namespace

namespace {

using namespace gui;

// The values follow from the formulas. Quint at 0.5 is 1 - 0.5^5 = 0.96875, and at 1.5 it
// overshoots to 1.03125 because its input is not clamped. Cubic does clamp, so -0.5 gives 0 and
// 1.5 gives 1. The quadratic curve is checked on both sides of its midpoint.
TEST(Easing, CurvesMatchTheirDefinitions) {
  struct Case {
    float (*fn)(float);
    float t, want;
  } cases[] = {
      {ease_out_quint, 0, 0},           {ease_out_quint, 1, 1},
      {ease_out_quint, 0.5f, 0.96875f}, {ease_out_quint, 1.5f, 1 + 0.03125f},
      {ease_out_cubic, -0.5f, 0},       {ease_out_cubic, 1.5f, 1},
      {ease_out_cubic, 0.5f, 0.875f},   {ease_in_out_quad, 0.25f, 0.125f},
      {ease_in_out_quad, 0.5f, 0.5f},   {ease_in_out_quad, 0.75f, 0.875f},
  };
  for (auto& c : cases) EXPECT_NEAR(c.fn(c.t), c.want, 1e-5) << c.t;
}

TEST(Dialogs, PromptsAndPickersAnswerThroughReplies) {
  test::TestApp t;
  struct Empty {
    AnyElement render(Window&, Context<Empty>&) { return div(); }
  };
  auto view = t.app().create<Empty>([](Context<Empty>&) { return Empty{}; });
  auto w = t.open_window([&](Window&, App&) { return AnyView(view); });
  // Starts at a value no button has, so that an empty answer later can only have been written by
  // the coroutine.
  std::optional<size_t> answer = 99;
  std::optional<std::vector<std::filesystem::path>> folders;
  PromptRequest request{PromptLevel::Warning,
                        "Move “a” to the Trash?",
                        "You can recover this item from the Trash.",
                        {"Move to Trash", "Cancel"}};
  PathPromptOptions folder_only{false, true, false, std::string("Open")};
  // The two questions are asked in sequence: the coroutine waits at the first prompt, and the
  // folder picker opens only after that has been answered or closed.
  auto task = t.app().spawn([&](App& app) -> Task<> {
    answer = co_await w.window().prompt(request);
    folders = co_await app.prompt_for_paths(folder_only);
  });
  t.run_until_parked();
  ASSERT_EQ(t.platform().prompts.size(), 1u);
  EXPECT_EQ(t.platform().prompts[0].request.buttons[1], "Cancel");
  // Assigning a new sender destroys the old one without a reply, and the waiting coroutine
  // receives that as an empty answer instead of waiting on.
  t.platform().prompts.front().answer = ReplySender<size_t>();  // closed without a button
  t.platform().prompts.pop_front();
  // Lets the coroutine resume, store the empty answer and go on to the folder picker, whose
  // request is checked next.
  t.run_until_parked();
  EXPECT_EQ(answer, std::nullopt);
  ASSERT_EQ(t.platform().path_prompts.size(), 1u);
  EXPECT_EQ(t.platform().path_prompt_options[0].prompt, "Open");
  t.platform().path_prompts.front().send({"/tmp/project"});
  t.run_until_parked();
  ASSERT_TRUE(folders);
  EXPECT_EQ(folders->at(0), "/tmp/project");
  t.app().open_url("https://example.org");
  t.app().write_to_clipboard(ClipboardItem::of_text("copied"));
  EXPECT_EQ(t.platform().opened_urls.back(), "https://example.org");
  EXPECT_EQ(t.app().read_from_clipboard()->text(), "copied");
}

// A view with three 100 pixel boxes in a row inside a focusable root. One takes files, one logs
// presses that land elsewhere, and one keeps a press from moving the focus, so a single click can
// show how these rules combine.
struct Board {
  std::vector<std::string> log;
  FocusHandle focus = FocusHandle::create();
  AnyElement render(Window&, Context<Board>& cx) {
    return div()
        .flex()
        .size_full()
        .track_focus(focus)
        .child(div().id("drop").size(px(100)).on_drop<ExternalPaths>(
            [weak = cx.weak_self()](const ExternalPaths& p, Window&, App& app) {
              weak.update(app,
                          [&](Board& b, Context<Board>&) { b.log.push_back(p.paths[0].string()); });
            }))
        .child(div().id("menu").size(px(100)).on_mouse_down_out(
            cx.listener([](Board& b, const MouseDownEvent&, Window&, Context<Board>&) {
              b.log.push_back("outside");
            })))
        .child(div().id("keep").size(px(100)).on_mouse_down(
            MouseButton::Left,
            [](const MouseDownEvent&, Window& w, App&) { w.prevent_default(); }));
  }
};

TEST(Input, FilesFromOutsideDropsOutsidePressesAndKeptFocus) {
  test::TestApp t;
  auto board = t.app().create<Board>([](Context<Board>&) { return Board{}; });
  auto w = t.open_window([&](Window&, App&) { return AnyView(board); });
  // The drop is dispatched without a mouse press, so it adds the path but no "outside" entry, and
  // it leaves neither a drag nor the focus behind.
  w.window().dispatch_files_dropped(ExternalPaths{{"/tmp/a.png"}}, w.center_of("drop"));
  t.run_until_parked();
  EXPECT_EQ(board.read(t.app()).log, (std::vector<std::string>{"/tmp/a.png"}));
  EXPECT_FALSE(t.app().has_active_drag());
  EXPECT_FALSE(board.read(t.app()).focus.is_focused(w.window()));
  w.simulate_click(w.center_of("keep"));  // prevents the default: focus stays where it was
  EXPECT_FALSE(board.read(t.app()).focus.is_focused(w.window()));
  // The press on "keep" lies outside the menu box, so it is logged there even though its default
  // action was prevented.
  EXPECT_EQ(board.read(t.app()).log.back(), "outside");
  w.simulate_click(w.center_of("menu"));
  // The menu box does not track focus itself, so the press focuses the root around it.
  EXPECT_TRUE(board.read(t.app()).focus.is_focused(w.window()));
  EXPECT_EQ(board.read(t.app()).log.size(), 2u);  // a press on the menu is not outside it
}

}  // namespace

namespace {

// The tooltip is built by a callback and is not part of the rendered tree, so its bounds exist
// only while it is being shown.
struct Tipped {
  AnyElement render(Window&, Context<Tipped>&) {
    return div().size_full().child(div().id("rail-button").size(px(40)).tooltip([](Window&, App&) {
      return AnyElement(div().id("tip").w(px(80)).h(px(20)));
    }));
  }
};

TEST(Tooltip, AppearsAfterTheCursorRestsAndGoesWhenItLeaves) {
  gui::test::TestApp t;
  auto view = t.app().create<Tipped>([](Context<Tipped>&) { return Tipped{}; });
  auto w = t.open_window([&](Window&, App&) { return AnyView(view); });
  w.simulate_mouse_move({20, 20});
  // Stops one millisecond short of the half second delay, so that the next step pins the limit
  // exactly.
  t.advance_clock(milliseconds(499));
  EXPECT_FALSE(w.bounds_of("tip"));
  t.advance_clock(milliseconds(1));
  ASSERT_TRUE(w.bounds_of("tip"));
  // The tip opens 16 pixels below the cursor and is aligned with it on the left: (20, 20 + 16).
  EXPECT_EQ(w.bounds_of("tip")->origin, (Point{20, 36}));
  w.simulate_mouse_move({200, 200});
  EXPECT_FALSE(w.bounds_of("tip"));
}

}  // namespace
