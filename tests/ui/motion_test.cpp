#include "ui/motion.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>

TEST(MotionTest, EasingCurves) {
  EXPECT_FLOAT_EQ(ui::motion::ease_out_quint(0), 0);
  EXPECT_FLOAT_EQ(ui::motion::ease_out_quint(1), 1);
  EXPECT_FLOAT_EQ(ui::motion::ease_out_quint(0.5f), 1 - std::pow(0.5f, 5.0f));
  // Not clamped.
  EXPECT_FLOAT_EQ(ui::motion::ease_out_quint(1.5f), 1 + std::pow(0.5f, 5.0f));
  EXPECT_FLOAT_EQ(ui::motion::ease_out_cubic(-0.5f), 0);
  EXPECT_FLOAT_EQ(ui::motion::ease_out_cubic(1.5f), 1);
  EXPECT_FLOAT_EQ(ui::motion::ease_out_cubic(0.5f), 0.875f);
  EXPECT_FLOAT_EQ(ui::motion::ease_in_out_quad(0.25f), 0.125f);
  EXPECT_FLOAT_EQ(ui::motion::ease_in_out_quad(0.75f), 0.875f);
  // Both branches meet at one half.
  EXPECT_FLOAT_EQ(ui::motion::ease_in_out_quad(0.5f), 0.5f);
  EXPECT_NEAR(ui::motion::ease_in_out_quad(0.4999f), 0.5f, 1e-3);
}

// The eased progress of a span, given as a duration or in seconds: clamped at both ends,
// so a curve that is not clamped itself (quint) still stops at 0 and 1.
TEST(MotionTest, EasedSinceClampsTheElapsedFraction) {
  const gui::Instant start{};
  struct Case {
    int elapsed_ms;
    float expected;
  };
  const Case cases[] = {{-50, 0}, {0, 0}, {100, 1 - std::pow(0.5f, 5.0f)}, {200, 1}, {300, 1}};
  for (const Case& c : cases) {
    const gui::Instant now = start + std::chrono::milliseconds(c.elapsed_ms);
    EXPECT_FLOAT_EQ(ui::motion::eased_since(ui::motion::ease_out_quint, start,
                                            std::chrono::milliseconds(200), now),
                    c.expected)
        << c.elapsed_ms;
    EXPECT_FLOAT_EQ(ui::motion::eased_since(ui::motion::ease_out_quint, start, 0.2, now),
                    c.expected)
        << c.elapsed_ms;
  }
  EXPECT_FLOAT_EQ(ui::motion::ease_out_quint_clamped(1.5f), 1);
  EXPECT_FLOAT_EQ(ui::motion::ease_out_quint_clamped(-1), 0);
}

TEST(MotionTest, NoticeFadesInHoldsAndFadesOut) {
  const auto start = ui::motion::notice_frame(0);
  EXPECT_FLOAT_EQ(start.opacity, 0);
  EXPECT_FLOAT_EQ(start.rise, 4);
  // Fully in after 170 ms of 3.2 s.
  const auto in = ui::motion::notice_frame(170.0f / 3200);
  EXPECT_NEAR(in.opacity, 1, 1e-5);
  EXPECT_NEAR(in.rise, 0, 1e-4);
  EXPECT_FLOAT_EQ(ui::motion::notice_frame(0.5f).opacity, 1);
  // Fading out over the last 350 ms.
  EXPECT_LT(ui::motion::notice_frame(1 - 175.0f / 3200).opacity, 1);
  EXPECT_GT(ui::motion::notice_frame(1 - 175.0f / 3200).opacity, 0.9f);
  EXPECT_FLOAT_EQ(ui::motion::notice_frame(1).opacity, 0);
  EXPECT_FLOAT_EQ(ui::motion::notice_frame(1).rise, 0);
}

TEST(MotionTest, FoldOpensToTheNaturalHeightAndCloses) {
  EXPECT_FALSE(ui::motion::fold_frame(1, 72, true));
  const auto half_open = ui::motion::fold_frame(0.5f, 72, true);
  ASSERT_TRUE(half_open);
  EXPECT_FLOAT_EQ(half_open->height, 36);
  EXPECT_FLOAT_EQ(half_open->opacity, 0.5f);
  const auto closing = ui::motion::fold_frame(0.25f, 72, false);
  ASSERT_TRUE(closing);
  EXPECT_FLOAT_EQ(closing->height, 54);
  const auto closed = ui::motion::fold_frame(1, 72, false);
  EXPECT_FLOAT_EQ(closed->height, 0);
  EXPECT_FLOAT_EQ(closed->opacity, 0);
}

TEST(MotionTest, ChevronAnimatesOnlyAfterItsFirstAppearance) {
  // First appearance: no animation.
  EXPECT_FALSE(ui::motion::chevron_motion("explorer-src", true).animate);
  EXPECT_FALSE(ui::motion::chevron_motion("explorer-src", true).animate);
  // A change of state animates under an id that names the new state.
  const auto closing = ui::motion::chevron_motion("explorer-src", false);
  EXPECT_TRUE(closing.animate);
  EXPECT_EQ(closing.animation_id, "explorer-src-false");
  // Once it has animated it keeps being drawn through an animation.
  EXPECT_TRUE(ui::motion::chevron_motion("explorer-src", false).animate);
  EXPECT_EQ(ui::motion::chevron_motion("explorer-src", true).animation_id, "explorer-src-true");
  // Other chevrons keep their own memory.
  EXPECT_FALSE(ui::motion::chevron_motion("explorer-docs", false).animate);

  const float quarter = std::numbers::pi_v<float> / 2;
  EXPECT_FLOAT_EQ(ui::motion::chevron_angle(true, 1), quarter);
  EXPECT_FLOAT_EQ(ui::motion::chevron_angle(true, 0), 0);
  EXPECT_FLOAT_EQ(ui::motion::chevron_angle(false, 1), 0);
  EXPECT_FLOAT_EQ(ui::motion::chevron_angle(false, 0.5f), quarter / 2);
}
