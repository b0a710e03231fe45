/*
 * Simulates pointer input for three kinds of dragging: a gesture that captures the pointer to
 * resize a pane, a typed drag that carries a payload to a drop target, and files dragged in from
 * outside the window. Handlers write to the probe's log, so the order of start, leave, drop and
 * end can be compared as text. Positions follow from the layout, which is why the tests take most
 * targets from center_of and the rest from fixed sizes.
 */
#include <algorithm>

#include "gui/drag.h"
#include "probe.h"

namespace {

using namespace gui;
using gui::test::Probe;
using gui::test::ProbeTest;

// The type selects the handlers: on_drag_leave and on_drop are registered for Tab, and the index
// shows that the payload arrived intact.
struct Tab {
  int index = 0;
};

class GestureTest : public ProbeTest {
 protected:
  // A 100 px pane, a divider that resizes it, and a pane that logs the moves it sees.
  test::TestWindow open_split() {
    return open([this](Probe&, Window&, Context<Probe>& cx) -> AnyElement {
      auto weak = cx.weak_self();
      return div()
          .size_full()
          .flex()
          .flex_row()
          .child(div().id("left").w(px(width)).h_full().flex_none())
          .child(
              div()
                  .id("divider")
                  .w(px(6))
                  .h_full()
                  .flex_none()
                  .cursor(CursorStyle::ResizeLeftRight)
                  .on_drag_gesture([this, weak](const MouseDownEvent& down, Bounds, Window&, App&) {
                    // Both are fixed at the press. Each move is then measured from there and not
                    // from the last one, so movement beyond the clamp does not build up an error.
                    float start = width, x0 = down.position.x;
                    PointerGesture g;
                    g.cursor = CursorStyle::ResizeLeftRight;
                    g.on_move = [this, weak, start, x0](const MouseMoveEvent& m, Window&,
                                                        App& app) {
                      // With the divider grabbed at its center, x = 103, a move to 250 gives 100 +
                      // 250 - 103 = 247. A move to -40 gives -43, clamped to 0, and one to 900
                      // gives 897, clamped to 300.
                      width = std::clamp(start + m.position.x - x0, 0.f, 300.f);
                      // width belongs to the fixture, so the view does not know that it changed;
                      // without the notify the pane would keep its old size.
                      weak.update(app, [](Probe&, Context<Probe>& cx) { cx.notify(); });
                    };
                    // Also runs when the release itself was not seen, at the first move without
                    // the button.
                    g.on_release = [weak](const MouseUpEvent&, Window&, App& app) {
                      weak.update(app,
                                  [](Probe& p, Context<Probe>&) { p.log.push_back("released"); });
                    };
                    return std::optional<PointerGesture>(std::move(g));
                  }))
          .child(div().id("right").flex_1().h_full().on_mouse_move(
              [weak](const MouseMoveEvent&, Window&, App& app) {
                weak.update(app, [](Probe& p, Context<Probe>&) { p.log.push_back("right move"); });
              }));
    });
  }
  float width = 100;
};

TEST_F(GestureTest, ADividerDraggedPastTheWindowEdgeKeepsTheGesture) {
  auto w = open_split();
  w.simulate_mouse_down(w.center_of("divider"));
  w.simulate_mouse_move({250, 150}, MouseButton::Left);
  EXPECT_EQ(w.bounds_of("left")->size.width, 247);
  // Past the left edge: the gesture goes on and the resize cursor stays.
  w.simulate_mouse_move({-40, 150}, MouseButton::Left);
  EXPECT_EQ(w.bounds_of("left")->size.width, 0);
  EXPECT_EQ(w.platform().cursor, CursorStyle::ResizeLeftRight);
  // Over the other pane and past the right edge: only the gesture sees the moves.
  w.simulate_mouse_move({360, 150}, MouseButton::Left);
  EXPECT_EQ(w.platform().cursor, CursorStyle::ResizeLeftRight);
  w.simulate_mouse_move({900, 150}, MouseButton::Left);
  EXPECT_EQ(w.bounds_of("left")->size.width, 300);
  // The move to 360 was over the right pane, yet the pane logged nothing, because the gesture
  // holds the pointer.
  EXPECT_EQ(log(), std::vector<std::string>{});
  w.simulate_mouse_up({900, 150});
  EXPECT_EQ(log(), std::vector<std::string>{"released"});
  EXPECT_FALSE(w.window().has_pointer_capture());
  // After the release the divider no longer follows, and the pane sees moves again.
  w.simulate_mouse_move({360, 150});
  EXPECT_EQ(w.bounds_of("left")->size.width, 300);
  EXPECT_EQ(log().back(), "right move");
}

TEST_F(GestureTest, AReleaseOutsideTheWindowEndsTheGestureAtTheNextMove) {
  auto w = open_split();
  w.simulate_mouse_down(w.center_of("divider"));
  w.simulate_mouse_move({-40, 150}, MouseButton::Left);
  // The release happened outside and was never seen: a move without the button ends it.
  w.simulate_mouse_move({200, 150});
  // Only the first entry is checked, since the same move also lies over the right pane, which may
  // log it after the release.
  EXPECT_EQ(log().front(), "released");
  EXPECT_FALSE(w.window().has_pointer_capture());
  // The move that ends the gesture does not resize: applied, it would have given 100 + 200 - 103 =
  // 197.
  EXPECT_EQ(w.bounds_of("left")->size.width, 0);
}

TEST_F(GestureTest, DragsMakeTheirPayloadAtTheStartAndReportLeaveAndEnd) {
  auto w = open([](Probe&, Window&, Context<Probe>& cx) -> AnyElement {
    auto weak = cx.weak_self();
    // Shared by the handlers below, and copied into each of them because they outlive this build.
    auto note = [weak](std::string line, App& app) {
      weak.update(app, [&](Probe& p, Context<Probe>&) { p.log.push_back(line); });
    };
    return div()
        .flex()
        .size_full()
        .child(div()
                   .id("tab")
                   .size(px(60))
                   .on_drag_start<Tab>(
                       [note](Point grab, Window&, App& app) {
                         // grab is where the press fell inside the tab. The tab lies at the
                         // window's origin, so it equals the press position, 20,25, and not the
                         // later point at which the drag began.
                         note("start at " + std::to_string(int(grab.x)) + "," +
                                  std::to_string(int(grab.y)),
                              app);
                         return Tab{3};
                       },
                       [](const Tab&, Point, Window&, App&) {
                         return AnyElement(div().id("preview").size(px(10)));
                       })
                   .on_drag_end([note](bool dropped, Window&, App& app) {
                     // Tells the source whether a target took the payload; it comes after the
                     // target's own drop handler.
                     note(dropped ? "end dropped" : "end", app);
                   }))
        .child(div().w(px(100)))
        .child(div()
                   .id("target")
                   .size(px(60))
                   .on_drag_leave<Tab>([note](const Tab& t, Window&, App& app) {
                     note("leave " + std::to_string(t.index), app);
                   })
                   .on_drop<Tab>([note](const Tab& t, Window&, App& app) {
                     note("dropped " + std::to_string(t.index), app);
                   }));
  });
  w.simulate_mouse_down({20, 25});
  // One pixel from the press: still a possible click, so the payload closure has not run.
  w.simulate_mouse_move({21, 25}, MouseButton::Left);
  EXPECT_EQ(log(), std::vector<std::string>{});  // below the threshold: no drag, no payload
  // Lands on the 100 px spacer between tab and target, so the drag starts without entering the
  // target. The preview's origin is the pointer less the grab offset: 120 - 20 and 45 - 25.
  w.simulate_mouse_move({120, 45}, MouseButton::Left);
  ASSERT_TRUE(t.app().has_active_drag());
  EXPECT_EQ(log(), std::vector<std::string>{"start at 20,25"});
  // The preview hangs from the pointer where the tab was grabbed.
  EXPECT_EQ(w.bounds_of("preview")->origin, (Point{100, 20}));
  Point target = w.center_of("target");
  w.simulate_mouse_move(target, MouseButton::Left);
  // Below the 60 px high target. The next move is outside as well, and the full log further down
  // shows that leaving is reported once, not on each move.
  w.simulate_mouse_move({target.x, 200}, MouseButton::Left);
  w.simulate_mouse_move({target.x, 210}, MouseButton::Left);
  EXPECT_EQ(log().back(), "leave 3");
  w.simulate_mouse_move(target, MouseButton::Left);
  w.simulate_mouse_up(target);
  // Going back in and dropping adds no second leave: a drop ends the visit by itself.
  EXPECT_EQ(log(),
            (std::vector<std::string>{"start at 20,25", "leave 3", "dropped 3", "end dropped"}));
  EXPECT_FALSE(t.app().has_active_drag());
  clear_log();
  // A drag released over nothing ends undropped.
  w.simulate_mouse_down({20, 25});
  // This move passes the threshold in one step and misses the target, so the log has neither a
  // leave nor a drop.
  w.simulate_mouse_move({30, 200}, MouseButton::Left);
  w.simulate_mouse_up({30, 200});
  EXPECT_EQ(log(), (std::vector<std::string>{"start at 20,25", "end"}));
}

TEST_F(GestureTest, FilesDraggedInFromOutsideReachTheElementUnderThePointer) {
  auto w = open([](Probe&, Window&, Context<Probe>& cx) -> AnyElement {
    auto weak = cx.weak_self();
    // Takes the name by value, as it serves both as the element's id and as the prefix its
    // handlers log later.
    auto target = [weak](std::string name) {
      return div()
          .id(SharedString(name))
          .size(px(100))
          .on_drag_leave<ExternalPaths>([weak, name](const ExternalPaths&, Window&, App& app) {
            weak.update(app, [&](Probe& p, Context<Probe>&) { p.log.push_back(name + " left"); });
          })
          .on_drop<ExternalPaths>([weak, name](const ExternalPaths& e, Window&, App& app) {
            weak.update(app, [&](Probe& p, Context<Probe>&) {
              p.log.push_back(name + " took " + e.paths.at(0).string());
            });
          });
    };
    return div().flex().size_full().child(target("explorer")).child(target("composer"));
  });
  ExternalPaths files{{"/tmp/a.png"}};
  // No button is pressed in the window for such a drag: the dispatch calls report position and
  // files, and moving on to the composer is what makes the explorer log its leave.
  w.window().dispatch_external_drag(files, w.center_of("explorer"));
  w.window().dispatch_external_drag(files, w.center_of("composer"));
  w.window().dispatch_files_dropped(files, w.center_of("composer"));
  t.run_until_parked();
  EXPECT_EQ(log(), (std::vector<std::string>{"explorer left", "composer took /tmp/a.png"}));
  // The drop ends the drag by itself, with no exit call.
  EXPECT_FALSE(t.app().has_active_drag());
  // Files dragged out of the window again leave no drag behind.
  w.window().dispatch_external_drag(files, w.center_of("explorer"));
  // Leaving the window counts as leaving the element under the pointer. The last log entry before
  // this was the composer's drop, so the line checked below can only come from here.
  w.window().dispatch_external_drag_exit();
  t.run_until_parked();
  EXPECT_FALSE(t.app().has_active_drag());
  EXPECT_EQ(log().back(), "explorer left");
}

}  // namespace
