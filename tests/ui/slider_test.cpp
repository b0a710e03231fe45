#include "ui/slider.h"

#include <gtest/gtest.h>

using ui::slider::Drag;
using ui::slider::Report;
using ui::slider::SliderRange;

TEST(SliderTest, PointerMapsToSnappedValues) {
  const SliderRange font{8, 28, 0.5f};
  const SliderRange percent{20, 100, 1};
  struct Case {
    SliderRange range;
    float x;
    float width;
    float expected;
  };
  const Case cases[] = {
      {font, 0, 200, 8},          // the left edge gives the minimum
      {font, 200, 200, 28},       // the right edge the maximum
      {font, 53.2f, 200, 13.5f},  // 26.6 %: raw 13.32
      {font, 24.8f, 200, 10.5f},  // 12.4 %: raw 10.48
      {{0, 64, 1}, 2.5f, 64, 3},  // exactly between two steps rounds away from the minimum
      {font, -50, 200, 8},        // past the ends sticks there
      {font, 400, 200, 28},      {percent, 100, 200, 60},
      {percent, 0.4f, 0.5f, 52},  // a strip narrower than 1 px maps as 1 px wide
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(ui::slider::value_at(c.x, 0, c.width, c.range), c.expected) << c.x;
  }
  EXPECT_FLOAT_EQ(ui::slider::value_at(150, 100, 200, font), 13);
}

TEST(SliderTest, FractionIsLimitedToTheStrip) {
  const SliderRange range{20, 100, 1};
  EXPECT_FLOAT_EQ(ui::slider::fraction(60, range), 0.5f);
  EXPECT_FLOAT_EQ(ui::slider::fraction(10, range), 0);
  EXPECT_FLOAT_EQ(ui::slider::fraction(140, range), 1);
}

TEST(SliderTest, DragReportsLiveValuesThenOneFinalValue) {
  Drag drag;
  EXPECT_FALSE(drag.move(10, true));
  EXPECT_FALSE(drag.release());
  EXPECT_EQ(drag.press(10), (Report{10, false}));
  EXPECT_TRUE(drag.active());
  EXPECT_FALSE(drag.move(10, true));
  EXPECT_EQ(drag.move(12, true), (Report{12, false}));
  EXPECT_EQ(drag.release(), (Report{12, true}));
  EXPECT_FALSE(drag.active());
  // A press without movement reports twice; a press on the same value still reports.
  EXPECT_EQ(drag.press(12), (Report{12, false}));
  EXPECT_EQ(drag.release(), (Report{12, true}));
  // A release the slider did not see ends the drag at the next move.
  drag.press(14);
  EXPECT_EQ(drag.move(20, false), (Report{14, true}));
  EXPECT_FALSE(drag.active());
}

TEST(SliderDeathTest, MinimumAboveMaximumStopsTheProgram) {
  EXPECT_DEATH(ui::slider::value_at(0, 0, 100, SliderRange{10, 5, 1}), "minimum");
}
