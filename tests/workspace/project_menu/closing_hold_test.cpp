// The closing hold of overlays: the fade's curve frame by frame, and a menu that stays
// drawn with its last content while it fades, takes no clicks and is then gone.
#include "workspace/project_menu/closing_hold.h"

#include <gtest/gtest.h>

#include <string>

#include "support/element_host.h"

namespace {

namespace project_menu = workspace::project_menu;
using project_menu::ClosingHold;
using project_menu::hold_closing_value;

gui::Instant at(int ms) {
  return gui::Instant{} + gui::milliseconds(ms);
}

}  // namespace

TEST(ClosingHoldTest, FadesFromTheFirstFrameAfterTheCloseAndForgets) {
  ClosingHold<std::string> hold;
  const std::optional<std::string> open = std::string("a.txt");
  EXPECT_FLOAT_EQ(hold_closing_value(hold, open, at(0))->visibility, 1);
  // The fade starts at the first closed frame, whenever the close happened.
  auto first = hold_closing_value(hold, {}, at(500));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->value, "a.txt");
  EXPECT_FLOAT_EQ(first->visibility, 1);
  EXPECT_FALSE(first->open);
  EXPECT_NEAR(hold_closing_value(hold, {}, at(565))->visibility, 0.03125f, 1e-5);
  // A clock reading before the close counts as its start.
  EXPECT_FLOAT_EQ(hold_closing_value(hold, {}, at(400))->visibility, 1);
  EXPECT_FALSE(hold_closing_value(hold, {}, at(630)));
  EXPECT_FALSE(hold.value);
  // Forgotten: a later closed frame draws nothing, even long after.
  EXPECT_FALSE(hold_closing_value(hold, {}, at(700)));
}

TEST(ClosingHoldTest, ReopeningDuringTheFadeShowsTheNewValueAtOnce) {
  ClosingHold<std::string> hold;
  hold_closing_value(hold, std::optional<std::string>("old"), at(0));
  hold_closing_value(hold, {}, at(10));
  auto reopened = hold_closing_value(hold, std::optional<std::string>("new"), at(50));
  EXPECT_EQ(reopened->value, "new");
  EXPECT_FLOAT_EQ(reopened->visibility, 1);
  EXPECT_TRUE(reopened->open);
  // Closing again fades the new value from its own first closed frame.
  EXPECT_EQ(hold_closing_value(hold, {}, at(60))->value, "new");
  EXPECT_NEAR(hold_closing_value(hold, {}, at(125))->visibility, 0.03125f, 1e-5);
}

// A menu with one row drawn from its hold; clicks on the row are counted.
static void fade_menu(project_menu::WhileClosing input, int clicks_while_fading) {
  gui::test::TestApp t;
  std::optional<std::string> menu = "Rename";
  ClosingHold<std::string> hold;
  int clicks = 0;
  auto w = test_support::open_built(t, [&](gui::Window& window) {
    gui::Div root = gui::div().size_full();
    auto held = hold_closing_value(hold, menu, window.app().now());
    if (held) {
      auto row =
          gui::div()
              .id("menu-row")
              .w(gui::px(120))
              .child(held->value)
              .on_click([&clicks](const gui::ClickEvent&, gui::Window&, gui::App&) { ++clicks; });
      root.child(project_menu::draw_held("menu", -4, std::move(row), *held, window, input));
    }
    return gui::AnyElement(std::move(root));
  });
  w.draw();
  t.advance_clock(gui::milliseconds(200));
  w.draw();
  ASSERT_TRUE(w.click_element("menu-row"));
  EXPECT_EQ(clicks, 1);

  menu.reset();
  w.draw();
  EXPECT_TRUE(w.bounds_of("menu-row"));
  const auto texts = test_support::painted<gui::TextPrim>(w.window());
  ASSERT_FALSE(texts.empty());
  EXPECT_TRUE(w.window().animation_frame_requested());
  t.advance_clock(gui::milliseconds(65));
  w.draw();
  ASSERT_TRUE(w.click_element("menu-row"));
  EXPECT_EQ(clicks, 1 + clicks_while_fading);
  t.advance_clock(gui::milliseconds(70));
  w.draw();
  EXPECT_FALSE(w.bounds_of("menu-row"));
}

TEST(ClosingHoldTest, AMenuFadesWithItsLastContent) {
  using project_menu::WhileClosing;
  {
    SCOPED_TRACE("inert while fading");
    fade_menu(WhileClosing::Inert, 0);
  }
  {
    SCOPED_TRACE("rows still act while fading");
    fade_menu(WhileClosing::Clickable, 1);
  }
}
