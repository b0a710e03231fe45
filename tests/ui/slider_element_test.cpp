// The slider in a window: presses, drags and releases as a user makes them, the reports
// the owner receives, and what the slider shows while held.
#include <gtest/gtest.h>

#include <cstdio>

#include "support/element_host.h"
#include "ui/slider.h"

using test_support::open_built;
using test_support::painted;
using ui::slider::Report;

namespace {

class SliderElementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    w.emplace(open_built(t, [this](gui::Window&) {
      // Away from the window edges, where a press resizes the frameless window.
      return gui::AnyElement(gui::div()
                                 .mt(gui::px(30))
                                 .ml(gui::px(30))
                                 .w(gui::px(400))
                                 .child(ui::slider::slider(
                                     "editor-font", value, {8, 28, 0.5f},
                                     [](float v) {
                                       char text[16];
                                       std::snprintf(text, sizeof text, "%g px", v);
                                       return std::string(text);
                                     },
                                     [this](float v, bool persist, gui::Window&, gui::App&) {
                                       reports.push_back({v, persist});
                                       value = v;
                                     })));
    }));
    w->draw();
    strip = *w->bounds_of("editor-font");
  }
  gui::Point at(float fraction) const {
    return {strip.left() + fraction * strip.size.width, strip.center().y};
  }
  std::vector<std::string> texts() {
    std::vector<std::string> found;
    for (const auto& p : painted<gui::TextPrim>(w->window())) {
      found.push_back(p.wrapped ? p.wrapped->text : p.line->text);
    }
    return found;
  }
  // The knob: the light round quad.
  gui::Bounds knob() {
    for (const auto& q : painted<gui::Quad>(w->window())) {
      if (q.background == gui::rgb(0xF2F2F0)) return q.bounds;
    }
    return {};
  }

  gui::test::TestApp t;
  std::optional<gui::test::TestWindow> w;
  float value = 12;
  std::vector<Report> reports;
  gui::Bounds strip;
};

}  // namespace

TEST_F(SliderElementTest, LayoutOfTheStripKnobAndLabel) {
  EXPECT_FLOAT_EQ(strip.size.height, 20);
  // 400 px less the 48 px label and the 12 px gap.
  EXPECT_FLOAT_EQ(strip.size.width, 340);
  EXPECT_EQ(texts(), (std::vector<std::string>{"12 px"}));
  const gui::Bounds k = knob();
  EXPECT_FLOAT_EQ(k.size.width, 14);
  EXPECT_FLOAT_EQ(k.center().x, at(0.2f).x);
  EXPECT_FLOAT_EQ(k.top(), strip.top() + 3);
}

TEST_F(SliderElementTest, PressDragAndReleaseReportLiveValuesThenOneFinal) {
  w->simulate_mouse_down(at(0.266f));
  EXPECT_EQ(reports, (std::vector<Report>{{13.5f, false}}));
  // While held: the larger knob around the same centre, and the held value shown.
  EXPECT_FLOAT_EQ(knob().size.width, 16);
  EXPECT_FLOAT_EQ(knob().center().x, at(0.275f).x);
  EXPECT_EQ(texts(), (std::vector<std::string>{"13.5 px"}));
  w->simulate_mouse_move(at(0.124f), gui::MouseButton::Left);
  w->simulate_mouse_move(at(0.125f), gui::MouseButton::Left);  // the same step: no report
  // Beyond the right end the value sticks at the maximum and reports once.
  w->simulate_mouse_move({strip.right() + 50, strip.center().y + 80}, gui::MouseButton::Left);
  w->simulate_mouse_move({strip.right() + 90, strip.center().y}, gui::MouseButton::Left);
  w->simulate_mouse_up({strip.right() + 90, strip.center().y});
  EXPECT_EQ(reports,
            (std::vector<Report>{{13.5f, false}, {10.5f, false}, {28, false}, {28, true}}));
  EXPECT_FLOAT_EQ(knob().size.width, 14);
  EXPECT_EQ(texts(), (std::vector<std::string>{"28 px"}));
  // Idle again: moves and releases do nothing.
  w->simulate_mouse_move(at(0.5f), gui::MouseButton::Left);
  w->simulate_mouse_up(at(0.5f));
  EXPECT_EQ(reports.size(), 4u);
}

TEST_F(SliderElementTest, EdgesGiveTheEndsAndAPressAloneReportsTwice) {
  w->simulate_click({strip.left(), strip.top()});
  w->simulate_click({strip.right(), strip.bottom()});
  EXPECT_EQ(reports, (std::vector<Report>{{8, false}, {8, true}, {28, false}, {28, true}}));
}

TEST_F(SliderElementTest, PressesOutsideOrWithOtherButtonsAreIgnored) {
  w->simulate_mouse_down({strip.left() - 2, strip.center().y});
  w->simulate_mouse_up({strip.left() - 2, strip.center().y});
  w->simulate_mouse_down({strip.center().x, strip.bottom() + 2});
  w->simulate_mouse_down(at(0.5f), gui::MouseButton::Right);
  w->simulate_mouse_up(at(0.5f), gui::MouseButton::Right);
  EXPECT_TRUE(reports.empty());
}

TEST_F(SliderElementTest, AReleaseTheSliderMissedEndsTheDragOnTheNextMove) {
  w->simulate_mouse_down(at(0.5f));
  w->simulate_mouse_move(at(0.75f));  // no button held any more
  EXPECT_EQ(reports, (std::vector<Report>{{18, false}, {18, true}}));
  EXPECT_FLOAT_EQ(knob().size.width, 14);
}
