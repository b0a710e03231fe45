// The icon elements as drawn: size, colour and rotation of the painted pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

#include "support/element_host.h"
#include "ui/file_icons.h"
#include "ui/icon.h"
#include "ui/popup.h"

using test_support::open_built;
using test_support::painted;

namespace {

gui::AnyElement row(std::vector<gui::AnyElement> children) {
  gui::Div d = gui::div().flex().flex_row().w(gui::px(40));
  for (auto& c : children) d.child(std::move(c));
  return d;
}

}  // namespace

TEST(IconElementTest, IconKeepsItsSizeAndTakesTheGivenColour) {
  gui::test::TestApp t;
  auto w = open_built(t, [](gui::Window&) {
    std::vector<gui::AnyElement> icons;
    icons.emplace_back(ui::icon::icon(ui::icon::IconName::bot, 1.5f, {1, 0, 0, 0.5f}));
    icons.emplace_back(ui::icon::icon(ui::icon::IconName::trash, 2, {0, 0, 1, 1}));
    return row(std::move(icons));  // 40 px of room for 56 px of icons: none may shrink
  });
  w.draw();
  const auto svgs = painted<gui::SvgPrim>(w.window());
  ASSERT_EQ(svgs.size(), 2u);
  EXPECT_EQ(svgs[0].bounds.size, (gui::Size{24, 24}));
  EXPECT_EQ(svgs[1].bounds.size, (gui::Size{32, 32}));
  EXPECT_EQ(svgs[0].color, gui::rgba(0xFF000080));
  EXPECT_EQ(svgs[1].color, gui::rgb(0x0000FF));
  EXPECT_NE(svgs[0].bytes->find("<svg"), std::string::npos);
  EXPECT_EQ(svgs[0].cache_key, "asset:icons/bot.svg");
}

TEST(IconElementTest, SpinnersTurnOncePer900msEachOnItsOwnClock) {
  gui::test::TestApp t;
  bool second = false;
  auto w = open_built(t, [&second](gui::Window&) {
    std::vector<gui::AnyElement> spinners;
    spinners.push_back(ui::icon::spinner("first", 12));
    if (second) spinners.push_back(ui::icon::spinner(std::string("second"), 12));
    return row(std::move(spinners));
  });
  w.draw();
  auto rotation = [&](std::size_t i) { return painted<gui::SvgPrim>(w.window()).at(i).rotation; };
  const auto first = painted<gui::SvgPrim>(w.window()).at(0);
  EXPECT_EQ(first.bounds.size, (gui::Size{12, 12}));
  EXPECT_EQ(first.color, gui::rgb(0x8C8C8B));
  EXPECT_EQ(first.cache_key, "asset:icons/refresh.svg");
  EXPECT_FLOAT_EQ(rotation(0), 0);
  const float turn = 2 * std::numbers::pi_v<float>;
  t.advance_clock(gui::milliseconds(225));
  w.draw();
  EXPECT_NEAR(rotation(0), turn / 4, 1e-3);
  second = true;
  t.advance_clock(gui::milliseconds(900));  // a whole turn later: the same angle
  w.draw();
  EXPECT_NEAR(rotation(0), turn / 4, 1e-3);
  EXPECT_FLOAT_EQ(rotation(1), 0);
  t.advance_clock(gui::milliseconds(450));
  w.draw();
  EXPECT_NEAR(rotation(0), turn * 3 / 4, 1e-3);
  EXPECT_NEAR(rotation(1), turn / 2, 1e-3);
}

// A spinner turns at each present, without a frame drawn for it, repainting only around
// itself; clipped out of view, it asks for no present at all.
TEST(IconElementTest, ASpinnerTurnsOnPresentsAloneAndRestsWhileClippedOutOfView) {
  gui::test::TestApp t;
  int frames = 0;
  bool away = false;
  auto w = open_built(t, [&](gui::Window&) {
    ++frames;
    // A box of 40 × 20 px that clips: the spinner inside it, or 100 px below it.
    return gui::AnyElement(
        gui::div()
            .w(gui::px(40))
            .h(gui::px(20))
            .overflow_hidden()
            .child(gui::div().mt(gui::px(away ? 100 : 4)).child(ui::icon::spinner("spin", 12))));
  });
  w.draw();
  // As the window system asks: 16 ms apart, a frame if one is wanted, else a present.
  const auto step = [&] {
    t.app().advance_clock(gui::milliseconds(16));
    t.app().run_until_parked();
    w.window().draw_changes();
  };
  const auto rotation = [&] { return painted<gui::SvgPrim>(w.window()).at(0).rotation; };
  const int drawn = frames, presented = w.platform().presented;
  std::set<float> turns;
  for (int i = 0; i < 10; ++i) {
    step();
    turns.insert(rotation());
    // The turned icon's reach, on whole pixels: 18 px square about its centre, cut by the box.
    for (const gui::Bounds& r : w.platform().damage)
      EXPECT_EQ(r.intersect({{-3, 0}, {20, 20}}), r) << r.left() << "," << r.top();
  }
  EXPECT_EQ(frames, drawn);
  EXPECT_EQ(w.platform().presented - presented, 10);
  EXPECT_EQ(turns.size(), 10u);
  EXPECT_NEAR(rotation(), 2 * std::numbers::pi_v<float> * 160 / 900, 1e-3);

  away = true;
  w.window().refresh();
  w.draw();
  const int rested = w.platform().presented;
  for (int i = 0; i < 10; ++i) step();
  EXPECT_EQ(w.platform().presented, rested);
  EXPECT_FALSE(w.window().needs_redraw());
}

TEST(IconElementTest, ProjectIconsAndFileIcons) {
  gui::test::TestApp t;
  auto w = open_built(t, [](gui::Window&) {
    std::vector<gui::AnyElement> icons;
    icons.push_back(*ui::icon::project_icon("glyph:git-branch", 0x00FF00));
    icons.push_back(*ui::icon::project_icon("logo:database", 0x00FF00));
    icons.push_back(*ui::file_icons::file_icon("src/main.rs"));
    return row(std::move(icons));
  });
  EXPECT_FALSE(ui::icon::project_icon("glyph:git_branch", 0));
  EXPECT_FALSE(ui::icon::project_icon("logo:Rust", 0));
  w.draw();
  const auto svgs = painted<gui::SvgPrim>(w.window());
  ASSERT_EQ(svgs.size(), 1u);
  EXPECT_EQ(svgs[0].cache_key, "asset:icons/git_branch.svg");
  EXPECT_EQ(svgs[0].bounds.size, (gui::Size{15, 15}));
  EXPECT_EQ(svgs[0].color, gui::rgb(0x00FF00));
  // Logos and file icons are pictures in their own colours, 1 rem square.
  const auto images = painted<gui::ImagePrim>(w.window());
  ASSERT_EQ(images.size(), 2u);
  for (const auto& image : images) {
    EXPECT_EQ(image.bounds.size, (gui::Size{16, 16}));
    ASSERT_TRUE(image.image);
    EXPECT_GT(image.image->width, 0);
  }
}

TEST(IconElementTest, PopupSurface) {
  gui::test::TestApp t;
  auto w = open_built(t, [](gui::Window&) {
    return ui::popup::surface(8)
        .size(gui::px(100))
        .child(gui::div().size(gui::px(300)).bg(gui::rgb(0xFF0000)));
  });
  w.draw();
  const auto shadows = painted<gui::ShadowPrim>(w.window());
  ASSERT_EQ(shadows.size(), 1u);
  EXPECT_EQ(shadows[0].shadow.offset, (gui::Point{0, 14}));
  EXPECT_FLOAT_EQ(shadows[0].shadow.blur_radius, 36);
  EXPECT_FLOAT_EQ(shadows[0].shadow.spread_radius, -6);
  EXPECT_FLOAT_EQ(shadows[0].radii.top_left, 8);
  // The child is clipped to the surface.
  EXPECT_EQ(w.pixel({150, 50}), 0xFF000000u);
  EXPECT_EQ(w.pixel({50, 50}) & 0xFFFFFF, 0xFF0000u);
}
