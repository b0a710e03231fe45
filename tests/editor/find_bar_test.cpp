// The find bar view: its place and opening, closing and replace-row animations, its
// own listeners and key context, and presses that keep the focus in its input.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "editor/find_state.h"
#include "editor/view.h"
#include "gui/scene.h"
#include "ui/assets.h"
#include "view_harness.h"

namespace {

using text::BufferPos;
using view_test::ViewTest;

// The icons of the last frame that sit inside the element `id`.
std::vector<gui::SvgPrim> icons_in(gui::test::TestWindow& w, const std::string& id) {
  // Reads the scene of the last drawn frame, so a test has to draw after a change before it asks.
  // An id that is not in that frame gives an empty list, not a failure.
  std::vector<gui::SvgPrim> found;
  const auto bounds = w.bounds_of(id);
  if (!bounds) return found;
  const gui::Scene& scene = w.window().scene();
  for (const auto& p : scene.primitives)
    if (const auto* svg = std::get_if<gui::SvgPrim>(&p.kind)) {
      // The layer's offset is added before the test against the element's bounds, since an icon's
      // own bounds leave it out. The centre decides, so an icon that sticks out over an edge still
      // counts.
      const gui::Point at = svg->bounds.center() + gui::layer_offset(scene, p.layer);
      if (bounds->contains(at)) found.push_back(*svg);
    }
  return found;
}

TEST_F(ViewTest, FindBarSlidesDownAndFadesInAtTheTopRight) {
  auto& w = open("alpha beta alpha");
  w.simulate_keystrokes("secondary-f");
  auto opening = w.bounds_of("find-bar");
  ASSERT_TRUE(opening);
  // The bar starts at 2 and ends at 8, a slide of 6 over 170 ms. Its right edge stays 18 short of
  // 800, which with a width of 380 puts the left edge at 402.
  EXPECT_FLOAT_EQ(opening->top(), 2);
  EXPECT_FLOAT_EQ(opening->size.width, 380);
  EXPECT_FLOAT_EQ(opening->right(), 800 - 18);
  EXPECT_TRUE(w.window().animation_frame_requested());
  advance(170);
  EXPECT_FLOAT_EQ(w.bounds_of("find-bar")->top(), 8);
  // Once the slide is over no further frame may be asked for, or an idle editor would keep
  // redrawing.
  EXPECT_FALSE(w.window().animation_frame_requested());
}

TEST_F(ViewTest, TypingInTheFindInputFindsAndEscapeFadesTheBarOut) {
  auto& w = open("alpha beta alpha");
  w.simulate_keystrokes("secondary-f");
  w.simulate_input("alpha");
  ASSERT_EQ(ed().find->matches.size(), 2u);
  EXPECT_EQ(find_label(ed()).text, "1 of 2");
  w.simulate_keystrokes("backspace");
  EXPECT_EQ(ed().find->find_input.text, "alph");
  // Deleting one letter keeps both matches, as "alph" starts at the same two places, so enter
  // steps from the first to the second.
  w.simulate_keystrokes("enter");
  EXPECT_EQ(find_label(ed()).text, "2 of 2");
  w.simulate_keystrokes("escape");
  // Escape only marks the state as closing. It lives on for the 130 ms fade, while the key context
  // and the focus leave the bar at once.
  ASSERT_TRUE(ed().find);
  EXPECT_TRUE(ed().find->closing_since);
  EXPECT_FALSE(key_context(ed()).contains("finding"));
  EXPECT_TRUE(w.window().is_focused(ed().focus_handle.id()));
  // The fading bar takes no find action; the text area's bindings apply again.
  w.simulate_keystrokes("alt-c");
  EXPECT_FALSE(ed().find->options.case_sensitive);
  advance(130);
  EXPECT_FALSE(ed().find);
  EXPECT_FALSE(w.bounds_of("find-bar"));
}

TEST_F(ViewTest, ReplaceRowGrowsAndToggledBackMidwayShrinksFromItsFullHeight) {
  auto& w = open("one two");
  w.simulate_keystrokes("secondary-f");
  advance(200);
  // 200 ms outlast the opening animation, so this is the settled height that the later ones are
  // measured against.
  float closed = w.bounds_of("find-bar")->size.height;
  ASSERT_TRUE(w.click_element("find-toggle-replace"));
  // The row starts at height zero, so the first frame after the press is no taller than before.
  EXPECT_FLOAT_EQ(w.bounds_of("find-bar")->size.height, closed);
  advance(85);
  float midway = w.bounds_of("find-bar")->size.height;
  EXPECT_GT(midway, closed);
  EXPECT_LT(midway, closed + 34);
  ASSERT_TRUE(w.bounds_of("find-replace-all"));
  // Hiding the still-growing row shows it at full height at once, then shrinks it.
  w.click_element("find-toggle-replace");
  // 34 is the full height of the row. The press comes halfway through the 170 ms of growing.
  EXPECT_FLOAT_EQ(w.bounds_of("find-bar")->size.height, closed + 34);
  advance(10);
  // The row's remaining share is (1 - t/170) to the fifth power. At t = 10 that is about 0.74, so
  // some 25.1 of the 34 are left.
  EXPECT_NEAR(w.bounds_of("find-bar")->size.height, closed + 34 * std::pow(1 - 10.f / 170, 5.f),
              0.5);
  advance(200);
  EXPECT_FLOAT_EQ(w.bounds_of("find-bar")->size.height, closed);
  EXPECT_FALSE(w.bounds_of("find-replace-all"));
}

TEST_F(ViewTest, ChipsAndButtonsKeepTheFocusInTheInputAndTheBarShieldsTheText) {
  auto& w = open("Abc abc\nabc");
  w.simulate_keystrokes("secondary-f");
  w.simulate_input("abc");
  // Taken once, before any press, so that each later check compares with the same input.
  auto focused_input = ed().find->find_input.focus.id();
  ASSERT_TRUE(w.window().is_focused(focused_input));
  ASSERT_TRUE(w.click_element("find-case"));
  EXPECT_TRUE(ed().find->options.case_sensitive);
  // Ignoring case there would be three matches; "Abc" drops out and leaves one on each line.
  EXPECT_EQ(ed().find->matches.size(), 2u);
  EXPECT_TRUE(w.window().is_focused(focused_input));
  w.simulate_keystrokes("alt-c");
  EXPECT_FALSE(ed().find->options.case_sensitive);
  BufferPos cursor = ed().cursor;
  auto bar = *w.bounds_of("find-bar");
  // Two units inside the corner no button is hit, so a press that fell through to the text would
  // move the cursor.
  w.simulate_click({bar.left() + 2, bar.top() + 2});  // the bar's padding
  EXPECT_EQ(ed().cursor, cursor);
  w.click_element("find-next");
  EXPECT_TRUE(w.window().is_focused(focused_input));
  float scroll = ed().scroll_y;
  w.simulate_scroll(bar.center(), gui::ScrollDelta{gui::ScrollDelta::Lines, {0, -3}});
  EXPECT_EQ(ed().scroll_y, scroll);
}

TEST_F(ViewTest, EmptyQueryDisablesNavigationAndInvalidPatternsSayInvalid) {
  auto& w = open("abc");
  w.simulate_keystrokes("secondary-f");
  EXPECT_EQ(find_label(ed()).text, "");
  w.click_element("find-next");
  // With no query there is nothing to step to, so the cursor stays at the start of the text.
  EXPECT_EQ(ed().cursor, (BufferPos{0, 0}));
  // The expression option has to be on before the parenthesis is typed; as a literal "(" would be
  // a valid query.
  w.simulate_keystrokes("alt-r");
  w.simulate_input("(");
  EXPECT_EQ(find_label(ed()).text, "Invalid pattern");
  EXPECT_EQ(find_label(ed()).color, 0xE6B3B8u);
}

// The bar's buttons are icons, not characters of the text font, and the replace toggle's
// chevron turns a quarter between pointing right and pointing down.
TEST_F(ViewTest, FindBarButtonsAreIconsAndTheReplaceChevronTurns) {
  // This test counts drawn icons, so it sets the asset source before it opens the editor and
  // draws.
  t.app().set_asset_source(ui::asset_source());
  auto& w = open("one two one");
  w.simulate_keystrokes("secondary-f");
  w.simulate_input("one");
  advance(200);
  w.draw();
  for (const char* id : {"find-toggle-replace", "find-previous", "find-next", "find-close"}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(w.bounds_of(id));
    EXPECT_TRUE(view_test::texts_inside(w.window(), *w.bounds_of(id)).empty());
    EXPECT_EQ(icons_in(w, id).size(), 1u);
  }
  const auto angle = [&] {
    const auto icons = icons_in(w, "find-toggle-replace");
    // -1 stands for "no icon drawn". It lies outside every range checked below, so a missing
    // chevron fails the test instead of passing as an angle of 0.
    return icons.empty() ? -1.f : icons[0].rotation;
  };
  const float quarter = std::numbers::pi_v<float> / 2;
  EXPECT_NEAR(angle(), 0, 1e-4);
  ASSERT_TRUE(w.click_element("find-toggle-replace"));
  advance(40);
  w.draw();
  // After 40 ms the chevron must be under way: more than 0.05 from both ends of the turn, 0 and
  // about 1.571.
  EXPECT_GT(angle(), 0.05f);
  EXPECT_LT(angle(), quarter - 0.05f);
  advance(200);
  w.draw();
  EXPECT_NEAR(angle(), quarter, 1e-4);
  ASSERT_TRUE(w.click_element("find-toggle-replace"));
  advance(200);
  w.draw();
  EXPECT_NEAR(angle(), 0, 1e-4);
}

}  // namespace
