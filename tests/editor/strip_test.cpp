// The strip at the right edge: the scrollbar's thumb, its markers and its pointer
// handling, the minimap with its reveal, bars, selection rows and viewport box, and
// toggling the minimap from a right-click.
#include <gtest/gtest.h>

#include <algorithm>

#include "editor/scrollbar.h"
#include "editor/text_area.h"
#include "settings/settings.h"
#include "syntax/styled_runs.h"
#include "view_harness.h"

namespace {

using gui::hsla;
using gui::rgb;
using text::BufferPos;
using view_test::repeat_lines;
using view_test::ViewTest;

// Inside the 12 px scrollbar column of an 800 px window, clear of the 6 px border from
// which the frameless window resizes.
constexpr float kStripX = 791;

const gui::Quad* quad_with(const std::vector<gui::Quad>& quads, gui::Hsla color) {
  auto it = std::find_if(quads.begin(), quads.end(),
                         [&](const gui::Quad& q) { return q.background == color; });
  return it == quads.end() ? nullptr : &*it;
}

std::size_t count_with(const std::vector<gui::Quad>& quads, gui::Hsla color) {
  return static_cast<std::size_t>(std::count_if(
      quads.begin(), quads.end(), [&](const gui::Quad& q) { return q.background == color; }));
}

TEST_F(ViewTest, ShortTextHasNoThumbButStillItsMarkers) {
  auto& w = open("one\ntwo");
  update([](editor::Editor& e, auto&) {
    e.diagnostics.push_back({"bad", {}, {}, {1, 0}, {1, 3}, false, editor::kSeverityError});
  });
  auto f = frame();
  EXPECT_FALSE(ed().strip_layout->thumb_rect);
  EXPECT_TRUE(quad_with(f.strip.overlay, hsla(0, 0, 1, 0.22f)));  // cursor
  EXPECT_TRUE(quad_with(f.strip.overlay, rgb(0xF0646E).with_alpha(0.7f)));
  float scroll = ed().scroll_y;
  w.simulate_mouse_down({kStripX, 300});
  w.simulate_mouse_up({kStripX, 300});
  EXPECT_EQ(ed().scroll_y, scroll);
  EXPECT_FALSE(ed().strip_drag);
}

TEST_F(ViewTest, ThumbSizeIsBoundedAndDragsToExactlyTheEnd) {
  auto& w = open(repeat_lines(100000, "x"));
  const auto& hit = *ed().strip_layout;
  ASSERT_TRUE(hit.thumb_rect);
  EXPECT_FLOAT_EQ(hit.thumb_rect->size.height, 24);  // never shorter than 24 s
  EXPECT_FLOAT_EQ(hit.thumb_travel, 600 - 24);
  gui::Point grab{kStripX, hit.thumb_rect->top() + 10};
  w.simulate_mouse_down(grab);
  EXPECT_EQ(ed().strip_drag, editor::StripTarget::Scrollbar);
  EXPECT_FLOAT_EQ(ed().strip_grab_offset, 10);
  w.simulate_mouse_move({kStripX, 590}, gui::MouseButton::Left);
  EXPECT_FLOAT_EQ(ed().scroll_y, ed().max_scroll_y);
  w.simulate_mouse_move({kStripX, 5000}, gui::MouseButton::Left);
  EXPECT_FLOAT_EQ(ed().scroll_y, ed().max_scroll_y);
  w.simulate_mouse_up({2000, 2000});  // anywhere in the window ends the drag
  EXPECT_FALSE(ed().strip_drag);
  EXPECT_EQ(ed().cursor, (BufferPos{0, 0}));  // the text under the strip saw no press

  open(repeat_lines(40, "x"));
  float vh = 600;
  float max = ed().max_scroll_y;
  EXPECT_FLOAT_EQ(ed().strip_layout->thumb_rect->size.height, vh * vh / (vh + max));
}

TEST_F(ViewTest, PressAboveTheThumbScrollsSmoothlyToCentreItUnderThePointer) {
  auto& w = open(repeat_lines(2000, "x"));
  update([](editor::Editor& e, auto&) { e.scroll_y = e.max_scroll_y; });
  const auto hit = *ed().strip_layout;
  float thumb = hit.thumb_rect->size.height;
  w.simulate_mouse_down({kStripX, 100});
  float target = (100 - thumb / 2) / hit.thumb_travel * hit.max_scroll_y;
  EXPECT_FLOAT_EQ(ed().strip_grab_offset, thumb / 2);
  advance(90);
  EXPECT_GT(ed().scroll_y, target);
  advance(100);
  EXPECT_NEAR(ed().scroll_y, target, 0.01);
  EXPECT_FALSE(ed().scroll_animation);
  // The wheel stops a running click-scroll where it is.
  w.simulate_mouse_up({kStripX, 100});
  w.simulate_mouse_down({kStripX, 500});
  advance(50);
  float mid = ed().scroll_y;
  w.simulate_scroll({300, 300}, gui::ScrollDelta{gui::ScrollDelta::Pixels, {0, -10}});
  EXPECT_FALSE(ed().scroll_animation);
  EXPECT_NEAR(ed().scroll_y, mid + 10, 0.01);
}

TEST_F(ViewTest, HoveringTheColumnWidensTheThumbOver120Ms) {
  auto& w = open(repeat_lines(300, "x"));
  auto thumb = [&] { return frame().strip.overlay.back(); };
  EXPECT_FLOAT_EQ(thumb().bounds.size.width, 4);
  EXPECT_EQ(thumb().background, hsla(0, 0, 1, 0.1f));
  w.simulate_mouse_move({kStripX, 400});
  EXPECT_EQ(ed().strip_hover, editor::StripTarget::Scrollbar);
  advance(130);
  EXPECT_FLOAT_EQ(thumb().bounds.size.width, 6);
  EXPECT_NEAR(thumb().background->a, 0.18f, 1e-6);
  w.simulate_mouse_move({300, 400});
  EXPECT_FALSE(ed().strip_hover);
  advance(130);
  EXPECT_FLOAT_EQ(thumb().bounds.size.width, 4);
}

TEST_F(ViewTest, FindMarkersKeepOnePerLineAndStayApart) {
  std::string text = std::string(10, 'a') + "\n" + repeat_lines(3000, "a");
  auto& w = open(text);
  w.simulate_keystrokes("secondary-f");
  w.simulate_input("a");
  auto f = frame();
  std::size_t markers = count_with(f.strip.overlay, rgb(0xD47A5A).with_alpha(0.55f));
  // 3001 lines of matches over 600 px: markers at least 1 px apart.
  EXPECT_LE(markers, 601u);
  EXPECT_GE(markers, 500u);
  open("aaaaaaaaaa\nb");
  window->simulate_keystrokes("secondary-f");
  window->simulate_input("a");
  EXPECT_EQ(count_with(frame().strip.overlay, rgb(0xD47A5A).with_alpha(0.55f)), 1u);
}

TEST_F(ViewTest, MinimapRevealsOverTwoHundredMillisecondsAndDrawsBars) {
  auto& w = open("int x = 42;\n\treturn;\n" + repeat_lines(10, "y") + "\n" + std::string(100, 'z'));
  EXPECT_FALSE(frame().strip.clip);  // off at first: no minimap
  EXPECT_FLOAT_EQ(frame().strip.bounds.size.width, 12);
  set_settings([](settings::Settings& s) { s.minimap = true; });
  w.window().refresh();
  w.draw();
  advance(100);
  auto half = frame();
  EXPECT_GT(half.strip.bounds.size.width, 12);
  EXPECT_LT(half.strip.bounds.size.width, 108);
  EXPECT_TRUE(half.needs_frame);
  advance(150);
  auto f = frame();
  EXPECT_FLOAT_EQ(f.strip.bounds.size.width, 108);
  float mx = 800 - 108;
  // Line 0: "int", "x", "=", "42", ";" bars; the keyword first at column 0.
  const auto& bars = f.strip.minimap;
  ASSERT_FALSE(bars.empty());
  EXPECT_FLOAT_EQ(bars[0].bounds.left(), mx + 8);
  EXPECT_FLOAT_EQ(bars[0].bounds.size.width, 3);
  EXPECT_FLOAT_EQ(bars[0].bounds.size.height, 2);
  EXPECT_EQ(bars[0].background,
            rgb(syntax::token_color(syntax::TokenKind::Keyword)).with_alpha(0.5f));
  // The tab counts to column 4.
  auto on_line = [&](std::size_t line) {
    std::vector<gui::Quad> out;
    for (const auto& q : bars)
      if (q.bounds.top() == static_cast<float>(line) * 3) out.push_back(q);
    return out;
  };
  EXPECT_FLOAT_EQ(on_line(1).at(0).bounds.left(), mx + 8 + 4);
  // A long line shows its first 80 columns.
  auto last = on_line(12);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_FLOAT_EQ(last[0].bounds.size.width, 80);
}

TEST_F(ViewTest, MinimapShadesSelectedRowsAndClicksCentreTheLine) {
  set_settings([](settings::Settings& s) { s.minimap = true; });
  auto& w = open(repeat_lines(1000, "text"));
  place({5, 0}, BufferPos{3, 0});
  auto f = frame();
  EXPECT_EQ(count_with(f.strip.minimap, hsla(0.72f, 0.35f, 0.62f, 0.28f)), 3u);
  const auto hit = *ed().strip_layout;  // as it was at the press
  ASSERT_TRUE(hit.minimap_rect);
  // A press far below the viewport box centres the pressed line.
  w.simulate_mouse_down({750, 450});
  advance(200);
  float expected = (450 + hit.minimap_scroll) / 3 * lh() - 300;
  EXPECT_NEAR(ed().scroll_y, expected, 0.01);
  w.simulate_mouse_up({750, 450});
  // Hovering the minimap raises its viewport box's opacity.
  w.simulate_mouse_move({750, 300});
  advance(130);
  EXPECT_NEAR(frame().strip.overlay[0].background->a, 0.065f, 1e-6);
}

TEST_F(ViewTest, RightClickOnTheStripTogglesAndSavesTheMinimapSetting) {
  auto& w = open("x");
  EXPECT_FALSE(settings::current().minimap);
  w.simulate_mouse_down({kStripX, 300}, gui::MouseButton::Right);
  EXPECT_TRUE(settings::current().minimap);
  auto file = settings::settings_path();
  ASSERT_TRUE(file);
  EXPECT_TRUE(std::filesystem::exists(*file));
  advance(250);
  EXPECT_FLOAT_EQ(frame().strip.bounds.size.width, 108);
  w.simulate_mouse_down({kStripX, 300}, gui::MouseButton::Right);
  EXPECT_FALSE(settings::current().minimap);
  EXPECT_EQ(ed().cursor, (BufferPos{0, 0}));
}

}  // namespace
