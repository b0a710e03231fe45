// A caret blink repaints the caret and nothing else; a caret's slide presents only the
// steps that move a pixel.
#include "view_harness.h"

namespace view_test {
namespace {

TEST_F(ViewTest, ACaretBlinkDamagesOnlyTheCaretsRectangle) {
  open("int main() {\n  return 0;\n}\n");
  auto shown = frame().caret;
  ASSERT_TRUE(shown);
  gui::Bounds caret = shown->bounds;
  int before = window->platform().presented;
  advance(600);  // the caret hides
  ASSERT_FALSE(frame().caret);
  ASSERT_GT(window->platform().presented, before);
  const auto& damage = window->platform().damage;
  ASSERT_EQ(damage.size(), 1u);
  gui::Bounds d = damage[0];
  EXPECT_LE(d.left(), caret.left());
  EXPECT_LE(d.top(), caret.top());
  EXPECT_GE(d.right(), caret.right());
  EXPECT_GE(d.bottom(), caret.bottom());
  // Whole pixels and the antialiasing margin only.
  EXPECT_LE(d.size.width, caret.size.width + 4);
  EXPECT_LE(d.size.height, caret.size.height + 4);
}

// A typed character slides the caret one column over 90 ms; past 64 ms the distance left is
// under a quarter of a pixel, so the steps a frame's pace apart stop there.
TEST_F(ViewTest, ACaretSlideStopsOnceItsStepsMoveNoPixel) {
  open("int main() {}\n");
  window->simulate_input("x");
  const gui::Bounds place = frame().caret->bounds;
  std::vector<int> presents;
  for (int step = 0; step < 8; ++step) {
    const int before = window->platform().presented;
    advance(16);
    presents.push_back(window->platform().presented - before);
  }
  EXPECT_EQ(presents, (std::vector<int>{1, 1, 1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(frame().caret->bounds, place);
}

}  // namespace
}  // namespace view_test
