// Wide soft shadows, which are painted once per shape and then reused: the reused
// picture lands where the box is, follows it when it moves, and stays outside the box.
#include <gtest/gtest.h>

#include <functional>

#include "gui/element.h"
#include "gui/test.h"

namespace {

using namespace gui;
using gui::test::TestApp;
using gui::test::TestWindow;

// A view drawing what the test builds.
struct Scenery {
  std::function<AnyElement()> build;
  AnyElement render(Window&, Context<Scenery>&) { return build(); }
};

// A red card with a popup's shadow at (x, y) on white.
TestWindow card_at(TestApp& t, float x, float y) {
  auto view = t.app().create<Scenery>([&](Context<Scenery>&) {
    return Scenery{[x, y] {
      return AnyElement(div()
                            .size_full()
                            .bg(rgb(0xFFFFFF))
                            .child(div()
                                       .absolute()
                                       .left(px(x))
                                       .top(px(y))
                                       .w(px(100))
                                       .h(px(60))
                                       .rounded(px(8))
                                       .bg(rgb(0xFF0000))
                                       .shadow({BoxShadow{hsla(0, 0, 0, 0.5f), {0, 14}, 36, -6}})));
    }};
  });
  return t.open_window([view](Window&, App&) { return AnyView(view); }, {300, 250});
}

TEST(Shadow, AWideShadowIsTheSamePictureWhereverItsBoxStands) {
  TestApp t;
  TestWindow first = card_at(t, 40, 40);
  TestWindow moved = card_at(t, 43, 45);
  for (float x : {20.f, 60.f, 90.f, 139.f, 150.f, 170.f}) {
    for (float y : {30.f, 80.f, 105.f, 115.f, 130.f, 150.f}) {
      EXPECT_EQ(first.pixel({x, y}), moved.pixel({x + 3, y + 5})) << x << "," << y;
    }
  }
}

TEST(Shadow, AWideShadowFallsBelowItsBoxAndNotInsideIt) {
  TestApp t;
  TestWindow w = card_at(t, 40, 40);
  auto red = [](std::uint32_t argb) { return (argb >> 16) & 0xFF; };
  auto blue = [](std::uint32_t argb) { return argb & 0xFF; };
  EXPECT_EQ(w.pixel({90, 70}) & 0xFFFFFF, 0xFF0000u);  // the card itself
  const std::uint32_t near = w.pixel({90, 110});
  const std::uint32_t far = w.pixel({90, 240});
  EXPECT_LT(blue(near), 235u);  // darkened just under the card
  EXPECT_EQ(far & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(red(near), blue(near));  // grey, not tinted by the card
}

}  // namespace
