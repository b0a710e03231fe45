// Entrances, the input-blocking progress wrapper and the disclosure chevron as drawn
// frame by frame on the manual clock.
#include <gtest/gtest.h>

#include <numbers>

#include "support/element_host.h"
#include "ui/motion.h"

using test_support::open_built;
using test_support::painted;

namespace {

const gui::Hsla kRed = gui::rgb(0xFF0000);

// The red box of a frame with its opacity, its own and that of the layers it is in.
struct Box {
  gui::Bounds bounds;
  float opacity = 0;
};
std::optional<Box> red_box(gui::Window& w) {
  const auto& scene = w.scene();
  for (const auto& p : scene.primitives) {
    const auto* q = std::get_if<gui::Quad>(&p.kind);
    if (!q || q->background != kRed) continue;
    float opacity = p.opacity;
    for (int l = p.layer; l >= 0; l = scene.layers[l].parent) opacity *= scene.layers[l].opacity;
    return Box{q->bounds, opacity};
  }
  return std::nullopt;
}

gui::AnyElement box() {
  return gui::div().id("box").size(gui::px(50)).bg(kRed);
}

float angle(gui::Window& w) {
  return painted<gui::SvgPrim>(w).at(0).rotation;
}

constexpr float kDown = std::numbers::pi_v<float> / 2;

}  // namespace

TEST(MotionElementTest, AnimateInPlaysOncePerAppearance) {
  gui::test::TestApp t;
  bool shown = true;
  auto w = open_built(t, [&shown](gui::Window&) {
    gui::Div root = gui::div().pt(gui::px(100));
    if (shown) root.child(ui::motion::animate_in("row", -16, box()));
    return gui::AnyElement(std::move(root));
  });
  w.draw();
  EXPECT_FLOAT_EQ(red_box(w.window())->opacity, 0);
  EXPECT_FLOAT_EQ(red_box(w.window())->bounds.top(), 100 - 16);
  t.advance_clock(gui::milliseconds(34));  // a fifth of 170 ms
  w.draw();
  const float p = ui::motion::ease_out_quint(0.2f);
  EXPECT_NEAR(red_box(w.window())->opacity, p, 1e-4);
  EXPECT_NEAR(red_box(w.window())->bounds.top(), 100 - 16 * (1 - p), 1e-3);
  t.advance_clock(gui::milliseconds(200));
  w.draw();
  EXPECT_FLOAT_EQ(red_box(w.window())->opacity, 1);
  EXPECT_FLOAT_EQ(red_box(w.window())->bounds.top(), 100);
  // Drawn again and again under the same id: it stays in place.
  t.advance_clock(gui::milliseconds(500));
  w.draw();
  EXPECT_FLOAT_EQ(red_box(w.window())->opacity, 1);
  // Missing for one frame: the next appearance plays again.
  shown = false;
  w.draw();
  shown = true;
  w.draw();
  EXPECT_FLOAT_EQ(red_box(w.window())->opacity, 0);
}

TEST(MotionElementTest, AtProgressDrawsTheStateAndBlocksThePointer) {
  gui::test::TestApp t;
  int clicks = 0;
  float progress = 0.5f;
  auto w = open_built(t, [&](gui::Window&) {
    gui::Div target =
        gui::div()
            .id("box")
            .size(gui::px(50))
            .bg(kRed)
            .on_click([&clicks](const gui::ClickEvent&, gui::Window&, gui::App&) { ++clicks; });
    return gui::AnyElement(gui::div()
                               .pt(gui::px(100))
                               .pl(gui::px(100))
                               .child(ui::motion::at_progress(std::move(target), progress)));
  });
  w.draw();
  EXPECT_FLOAT_EQ(red_box(w.window())->opacity, 0.5f);
  EXPECT_FLOAT_EQ(red_box(w.window())->bounds.top(), 102);
  progress = 1;
  w.draw();
  EXPECT_FLOAT_EQ(red_box(w.window())->opacity, 1);
  EXPECT_FLOAT_EQ(red_box(w.window())->bounds.top(), 100);
  w.simulate_click({125, 125});
  EXPECT_EQ(clicks, 0);
}

TEST(MotionElementTest, ChevronTurnsOnlyWhenItsStateChanges) {
  gui::test::TestApp t;
  bool open = true;
  auto w = open_built(t, [&open](gui::Window&) {
    return ui::motion::disclosure_chevron("section-a", open, 1, {1, 1, 1, 1});
  });
  w.draw();
  EXPECT_FLOAT_EQ(angle(w.window()), kDown);  // first appearance: no turn
  t.advance_clock(gui::milliseconds(10));
  w.draw();
  EXPECT_FLOAT_EQ(angle(w.window()), kDown);
  open = false;
  w.draw();
  EXPECT_FLOAT_EQ(angle(w.window()), kDown);  // closing starts from pointing down
  t.advance_clock(gui::milliseconds(32));
  w.draw();
  EXPECT_NEAR(angle(w.window()), kDown * (1 - ui::motion::ease_out_quint(0.2f)), 1e-4);
  // Opened again mid-turn: a fresh turn from pointing right.
  open = true;
  w.draw();
  EXPECT_FLOAT_EQ(angle(w.window()), 0);
  t.advance_clock(gui::milliseconds(160));
  w.draw();
  EXPECT_FLOAT_EQ(angle(w.window()), kDown);
  t.advance_clock(gui::milliseconds(1000));
  w.draw();
  EXPECT_FLOAT_EQ(angle(w.window()), kDown);
}
