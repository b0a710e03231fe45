/*
 * Checks which focus-in and focus-out events an element gets as focus moves between a panel, an
 * input inside it and a popup beside them. The handlers append a line to the probe's log, and each
 * test compares the log after the app has settled. An element counts as focused while focus is on
 * it or on something inside it, so only those entering or leaving that path hear anything.
 */
#include "probe.h"

namespace {

using namespace gui;
using gui::test::Probe;
using gui::test::ProbeTest;

class FocusEventsTest : public ProbeTest {
 protected:
  // A panel holding an input, and a popup beside it; each logs its focus events.
  test::TestWindow open_panel() {
    return open([this](Probe&, Window&, Context<Probe>& cx) -> AnyElement {
      auto weak = cx.weak_self();
      // Builds one handler per line of text. It holds the probe weakly and copies the line, as it
      // runs long after this call has returned.
      auto note = [weak](std::string line) {
        return [weak, line](Window&, App& app) {
          weak.update(app, [&](Probe& p, Context<Probe>&) { p.log.push_back(line); });
        };
      };
      auto root = div().size_full().child(div()
                                              .id("panel")
                                              .size(px(100))
                                              .track_focus(panel)
                                              .on_focus_in(note("panel in"))
                                              .on_focus_out(note("panel out"))
                                              .child(div()
                                                         .id("input")
                                                         .size(px(20))
                                                         .track_focus(input)
                                                         .on_focus_in(note("input in"))
                                                         .on_focus_out(note("input out"))));
      // Read again on each build, so a test removes the popup by clearing the flag and calling
      // notify.
      if (popup_shown) {
        root.child(div()
                       .id("popup")
                       .size(px(50))
                       .track_focus(popup)
                       .on_focus_in(note("popup in"))
                       .on_focus_out(note("popup out")));
      }
      return std::move(root);
    });
  }
  void focus(const FocusHandle& h, test::TestWindow& w) {
    h.focus(w.window());
    t.run_until_parked();
  }
  // Kept in the fixture and not made while building, so that focus stays with the same handle when
  // the elements are built anew.
  FocusHandle panel = FocusHandle::create();
  FocusHandle input = FocusHandle::create();
  FocusHandle popup = FocusHandle::create();
  bool popup_shown = true;
};

TEST_F(FocusEventsTest, EventsFollowTheChangeOfTheFocusPath) {
  auto w = open_panel();
  struct Step {
    const FocusHandle* focus;  // none: blur
    std::vector<std::string> events;
  };
  // The order matters: each step starts from the focus the one before it left, and the first from
  // no focus. Outs come before ins; outs run from the inner element to the outer, ins from the
  // outer to the inner.
  const Step steps[] = {
      {&input, {"panel in", "input in"}},   // entering the panel through its input
      {&panel, {"input out"}},              // the panel stays on the path
      {&popup, {"panel out", "popup in"}},  // leaving the panel for the popup
      {&input, {"popup out", "panel in", "input in"}},
      {nullptr, {"input out", "panel out"}},
  };
  for (const Step& step : steps) {
    clear_log();
    if (step.focus) {
      focus(*step.focus, w);
    } else {
      w.window().blur();
      t.run_until_parked();
    }
    EXPECT_EQ(log(), step.events) << (step.focus ? "focus" : "blur");
  }
}

TEST_F(FocusEventsTest, AFocusedElementThatGoesAwayIsFocusedOut) {
  auto w = open_panel();
  focus(popup, w);
  clear_log();
  popup_shown = false;
  notify();
  t.run_until_parked();
  // Losing the element does not pass focus on to the panel or input, so the popup's out is the
  // only event.
  EXPECT_EQ(log(), std::vector<std::string>{"popup out"});
}

TEST_F(FocusEventsTest, APressOutsideAPopupBlursIt) {
  auto w = open_panel();
  focus(popup, w);
  clear_log();
  // The press both takes focus from the popup and gives it to the input, so the panel around the
  // input is entered too.
  w.simulate_click(w.center_of("input"));
  EXPECT_EQ(log(), (std::vector<std::string>{"popup out", "panel in", "input in"}));
}

}  // namespace
