// The window's frame as drawn and used: the title bar's ids, sizes and colours at two
// zooms and in the transparent theme, the caption buttons and the drag area reaching the
// window layer, the edges that resize, the close button's unsaved-changes question, and
// the animation clock that leaves an idle window alone but for its caret.
#include <gtest/gtest.h>

#include "editor/editor.h"
#include "gui/scene.h"
#include "settings/settings.h"
#include "support/element_host.h"
#include "ui/assets.h"
#include "workspace/bottom_panel/panel_state.h"
#include "workspace/caption_buttons.h"
#include "workspace/init.h"
#include "workspace/orvane.h"
#include "workspace/orvane_overlays.h"
#include "workspace/root_view.h"
#include "workspace/side_view.h"
#include "workspace/workspace_harness.h"

namespace {

using namespace workspace_test;
using test_support::painted;

class RootViewTest : public WorkspaceTest {
 protected:
  ~RootViewTest() override { settings::replace_current(saved_settings); }

  // A start whose window has the embedded icons from its first frame on.
  void start_drawn() {
    window.reset();
    root = {};
    app = std::make_unique<gui::test::TestApp>();
    app->app().set_asset_source(ui::asset_source());
    app->app().bind_keys(workspace::key_bindings());
    window = std::make_unique<gui::test::TestWindow>(app->open_window(
        [&](gui::Window& w, gui::App& a) {
          root = a.create<workspace::Orvane>(
              [&](Cx& cx) { return workspace::Orvane(std::nullopt, w, cx); });
          return gui::AnyView(root);
        },
        {1200, 800}));
    window->draw();
  }
  gui::Bounds bounds(const std::string& id) {
    auto b = window->bounds_of(id);
    EXPECT_TRUE(b) << id;
    return b.value_or(gui::Bounds{});
  }
  // The topmost quad drawn exactly over an element.
  std::optional<gui::Quad> quad_of(const std::string& id) {
    std::optional<gui::Quad> found;
    const gui::Bounds b = bounds(id);
    for (const auto& q : painted<gui::Quad>(window->window()))
      if (q.bounds == b) found = q;
    return found;
  }
  // The colour of the icon drawn inside an element.
  std::optional<gui::Hsla> icon_colour(const std::string& id) {
    const gui::Bounds b = bounds(id);
    for (const auto& s : painted<gui::SvgPrim>(window->window()))
      if (b.contains(s.bounds.center())) return s.color;
    return std::nullopt;
  }
  gui::test::TestPlatformWindow& pw() { return window->platform(); }

  settings::Settings saved_settings = settings::current();
};

TEST_F(RootViewTest, TitleBarLaysOutInRemsThatFollowTheZoom) {
  start_drawn();
  for (int zoom : {100, 150}) {
    SCOPED_TRACE(zoom);
    act([&](auto& o, auto& w, auto& cx) {
      workspace::set_zoom(o, zoom, w);
      cx.notify();
    });
    window->draw();
    const float rem = 16.f * static_cast<float>(zoom) / 100;
    const gui::Bounds bar = bounds("title-bar");
    EXPECT_EQ(bar.origin, (gui::Point{0, 0}));
    EXPECT_EQ(bar.size, (gui::Size{1200, 2.1875f * rem}));
    EXPECT_EQ(bounds("editor-area").top(), bar.bottom());
    EXPECT_EQ(bounds("editor-area").bottom(), bounds("status-bar").top());
    EXPECT_EQ(bounds("status-bar").bottom(), 800);

    // Left: 8 px of padding, then 1.5 rem buttons 0.125 rem apart.
    EXPECT_EQ(bounds("back").origin.x, 8);
    EXPECT_EQ(bounds("back").size, (gui::Size{1.5f * rem, 1.5f * rem}));
    EXPECT_EQ(bounds("forward").left(), bounds("back").right() + 0.125f * rem);
    EXPECT_EQ(bounds("toggle-workspace").left(), bounds("forward").right() + 0.125f * rem);
    EXPECT_EQ(bounds("title-drag").left(), bounds("toggle-workspace").right() + 0.125f * rem);
    EXPECT_EQ(bounds("title-drag").size.height, bar.size.height - 1);
    EXPECT_EQ(bounds("back").center().y, bounds("title-drag").center().y);

    // Right: the assistant toggle, a 0.375 rem spacer, then three 46 px caption buttons.
    EXPECT_EQ(bounds("caption-close").right(), 1200);
    for (const char* id : {"caption-minimize", "caption-maximize", "caption-close"}) {
      EXPECT_EQ(bounds(id).size, (gui::Size{46, bar.size.height - 1})) << id;
    }
    EXPECT_EQ(bounds("caption-maximize").right() + 0.125f * rem, bounds("caption-close").left());
    EXPECT_EQ(bounds("caption-minimize").left() - bounds("toggle-assistant").right(),
              0.375f * rem + 2 * 0.125f * rem);
  }
}

TEST_F(RootViewTest, TitleBarColoursFollowThePanelsAndTheTheme) {
  start_drawn();
  const gui::Bounds all{{0, 0}, {1200, 800}};
  auto root_bg = [&]() -> std::optional<gui::Hsla> {
    for (const auto& q : painted<gui::Quad>(window->window()))
      if (q.bounds == all) return q.background;
    return std::nullopt;
  };
  EXPECT_EQ(root_bg(), gui::rgb(0x181918));
  const auto bar = quad_of("title-bar");
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->background, gui::rgb(0x191918));
  EXPECT_EQ(bar->border_widths.bottom, 1);
  EXPECT_EQ(bar->border_color, gui::rgb(0x262625));
  EXPECT_EQ(icon_colour("back"), gui::rgb(0x4E4F4E));
  EXPECT_EQ(icon_colour("toggle-workspace"), gui::rgb(0xEBEBEB));  // open
  EXPECT_EQ(icon_colour("toggle-assistant"), gui::rgb(0x8C8C8B));  // closed

  // The toggles flip their panels and colours.
  ASSERT_TRUE(window->click_element("toggle-workspace"));
  ASSERT_TRUE(window->click_element("toggle-assistant"));
  app->run_until_parked();
  window->draw();
  EXPECT_FALSE(ws().workspace_open);
  EXPECT_TRUE(ws().assistant_open);
  EXPECT_EQ(icon_colour("toggle-workspace"), gui::rgb(0x8C8C8B));
  EXPECT_EQ(icon_colour("toggle-assistant"), gui::rgb(0xEBEBEB));

  settings::Settings s = saved_settings;
  s.theme = settings::Theme::Transparent;
  s.opacity = 20;
  settings::replace_current(s);
  act([](auto&, auto&, auto& cx) { cx.notify(); });
  window->draw();
  ASSERT_TRUE(root_bg());
  EXPECT_FLOAT_EQ(root_bg()->a, 0.2f);
  EXPECT_EQ(root_bg()->h, gui::rgb(0x181918).h);
  const auto clear_bar = quad_of("title-bar");
  ASSERT_TRUE(clear_bar);  // its border stays
  EXPECT_TRUE(!clear_bar->background || clear_bar->background->a == 0);
  EXPECT_EQ(clear_bar->border_color, gui::rgb(0x262625));
}

TEST_F(RootViewTest, CaptionButtonsAndTheDragAreaActThroughTheWindow) {
  start_drawn();
  const gui::Point drag = window->center_of("title-drag");
  const gui::Point dragged{drag.x + 40, drag.y + 10};
  // A double click toggles maximised and back, the system never taking the pointer for
  // a move in between; a press moves the window once the pointer moves while held.
  for (bool maximized : {true, false}) {
    window->simulate_mouse_down(drag, gui::MouseButton::Left, 1);
    window->simulate_mouse_up(drag, gui::MouseButton::Left, 1);
    window->simulate_mouse_down(drag, gui::MouseButton::Left, 2);
    window->simulate_mouse_up(drag, gui::MouseButton::Left, 2);
    EXPECT_EQ(pw().maximized, maximized);
    EXPECT_EQ(pw().moves, 0);
  }
  window->simulate_mouse_down(drag, gui::MouseButton::Left, 1);
  window->simulate_mouse_move({drag.x + 1, drag.y}, gui::MouseButton::Left);
  EXPECT_EQ(pw().moves, 0);  // a tremble is no move
  window->simulate_mouse_move(dragged, gui::MouseButton::Left);
  window->simulate_mouse_move({dragged.x + 40, dragged.y}, gui::MouseButton::Left);
  window->simulate_mouse_up(dragged, gui::MouseButton::Left, 1);
  EXPECT_EQ(pw().moves, 1);
  EXPECT_FALSE(pw().maximized);
  window->simulate_mouse_down(drag, gui::MouseButton::Left, 2);
  window->simulate_mouse_up(drag, gui::MouseButton::Left, 2);
  EXPECT_TRUE(pw().maximized);
  window->simulate_mouse_down(drag, gui::MouseButton::Left, 3);  // a triple click moves
  window->simulate_mouse_move(dragged, gui::MouseButton::Left);
  window->simulate_mouse_up(dragged, gui::MouseButton::Left, 3);
  EXPECT_EQ(pw().moves, 2);
  window->simulate_mouse_down(drag, gui::MouseButton::Left, 2);
  window->simulate_mouse_up(drag, gui::MouseButton::Left, 2);
  EXPECT_FALSE(pw().maximized);

  // The maximise button shows the restore picture while the window is maximised.
  auto glyph_ops = [&] {
    const gui::Bounds b = bounds("caption-maximize");
    for (const auto& p : painted<gui::PathPrim>(window->window()))
      if (b.contains(p.path.ops.front().p)) return p.path.ops.size();
    return size_t{0};
  };
  window->draw();
  const size_t maximize_ops = glyph_ops();
  ASSERT_TRUE(window->click_element("caption-maximize"));
  EXPECT_TRUE(pw().maximized);
  window->draw();
  EXPECT_GT(glyph_ops(), maximize_ops);
  ASSERT_TRUE(window->click_element("caption-maximize"));
  EXPECT_FALSE(pw().maximized);
  ASSERT_TRUE(window->click_element("caption-minimize"));
  EXPECT_TRUE(pw().minimized);
  EXPECT_EQ(pw().moves, 2);  // pressing a button never moves the window

  // Caption glyphs take the button's text colour: grey, and white over the red close hover.
  window->draw();
  window->simulate_mouse_move(window->center_of("caption-close"));
  window->draw();
  EXPECT_EQ(quad_of("caption-close")->background, gui::rgb(0xC42B1C));
  for (const auto& p : painted<gui::PathPrim>(window->window())) {
    const bool in_close = bounds("caption-close").contains(p.path.ops.front().p);
    EXPECT_EQ(p.color, in_close ? gui::rgb(0xFFFFFF) : gui::rgb(0x8C8C8B));
    EXPECT_EQ(p.stroke_width, 1);
  }
  window->simulate_mouse_move(window->center_of("caption-minimize"));
  window->draw();
  EXPECT_EQ(quad_of("caption-minimize")->background, gui::rgb(0x232323));

  // Full screen drops the spacer and the caption buttons.
  pw().fullscreen = true;
  act([](auto&, auto&, auto& cx) { cx.notify(); });
  window->draw();
  EXPECT_FALSE(window->bounds_of("caption-close"));
  EXPECT_EQ(bounds("toggle-assistant").right(), 1200);
}

TEST_F(RootViewTest, EdgesAndCornersStartASystemResize) {
  start_drawn();
  const std::vector<std::pair<gui::Point, gui::ResizeEdge>> cases = {
      {{600, 1}, gui::ResizeEdge::Top},        {{600, 799}, gui::ResizeEdge::Bottom},
      {{1, 400}, gui::ResizeEdge::Left},       {{1199, 400}, gui::ResizeEdge::Right},
      {{2, 2}, gui::ResizeEdge::TopLeft},      {{1198, 2}, gui::ResizeEdge::TopRight},
      {{2, 798}, gui::ResizeEdge::BottomLeft}, {{1198, 798}, gui::ResizeEdge::BottomRight},
  };
  using gui::CursorStyle;
  const auto cursor_of = [](gui::ResizeEdge e) {
    switch (e) {
      case gui::ResizeEdge::Top:
      case gui::ResizeEdge::Bottom:
        return CursorStyle::ResizeUpDown;
      case gui::ResizeEdge::Left:
      case gui::ResizeEdge::Right:
        return CursorStyle::ResizeLeftRight;
      case gui::ResizeEdge::TopLeft:
      case gui::ResizeEdge::BottomRight:
        return CursorStyle::ResizeDiagonalNwse;
      default:
        return CursorStyle::ResizeDiagonalNesw;
    }
  };
  for (const auto& [at, edge] : cases) {
    window->simulate_mouse_move(at);
    window->draw();
    EXPECT_EQ(pw().cursor, cursor_of(edge));
    window->simulate_mouse_down(at);
    window->simulate_mouse_up(at);
  }
  std::vector<gui::ResizeEdge> want;
  for (const auto& c : cases) want.push_back(c.second);
  EXPECT_EQ(pw().resizes, want);
  EXPECT_EQ(pw().moves, 0);
  // A maximised window has no edges to pull.
  pw().maximized = true;
  act([](auto&, auto&, auto& cx) { cx.notify(); });
  window->draw();
  window->simulate_mouse_down({600, 1});
  window->simulate_mouse_up({600, 1});
  EXPECT_EQ(pw().resizes.size(), cases.size());
}

TEST_F(RootViewTest, TheResizeBorderGivesWayToTheScrollbarAtTheWindowsEdge) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i) + "\n";
  const fs::path file = write("p/long.txt", text);
  write_projects("* " + (dir / "p").string() + "\n");
  start_drawn();
  const auto tab = open(file);
  ASSERT_TRUE(tab);
  window->draw();
  const auto& strip = tab->read(app->app()).strip_layout;
  ASSERT_TRUE(strip && strip->thumb_rect);
  const gui::Bounds thumb = *strip->thumb_rect;
  ASSERT_GE(thumb.right(), 1199.5f);  // the editor reaches the window's right edge
  // The thumb's right half lies in the border: it shows the arrow, a drag there scrolls,
  // and nothing resizes.
  const gui::Point grab{1198, thumb.center().y};
  window->simulate_mouse_move(grab);
  window->draw();
  EXPECT_EQ(pw().cursor, gui::CursorStyle::Arrow);
  window->simulate_mouse_down(grab);
  window->simulate_mouse_move({1198, grab.y + 200}, gui::MouseButton::Left);
  window->simulate_mouse_up({1198, grab.y + 200});
  EXPECT_TRUE(pw().resizes.empty());
  EXPECT_GT(tab->read(app->app()).scroll_y, 0);
  // Above and below the editor the right edge still shows its cursor and resizes.
  for (gui::Point at : {gui::Point{1198, 15}, gui::Point{1198, 790}}) {
    window->simulate_mouse_move(at);
    window->draw();
    EXPECT_EQ(pw().cursor, gui::CursorStyle::ResizeLeftRight);
    window->simulate_mouse_down(at);
    window->simulate_mouse_up(at);
  }
  EXPECT_EQ(pw().resizes, std::vector<gui::ResizeEdge>(2, gui::ResizeEdge::Right));
}

TEST_F(RootViewTest, TheCloseButtonAsksAboutUnsavedEditorsFirst) {
  const fs::path file = write("p/a.txt", "alpha\n");
  write_projects("* " + (dir / "p").string() + "\n");
  start_drawn();
  auto tab = open(file);
  ASSERT_TRUE(tab);
  type_into(*tab, "x");
  window->draw();
  ASSERT_TRUE(window->click_element("caption-close"));
  app->run_until_parked();
  EXPECT_FALSE(pw().closed);
  const gui::PromptRequest asked = answer(2);  // Cancel
  EXPECT_EQ(asked.buttons, (std::vector<std::string>{"Save All", "Don't Save", "Cancel"}));
  EXPECT_FALSE(pw().closed);
  ASSERT_TRUE(window->click_element("caption-close"));
  app->run_until_parked();
  answer(1);  // Don't Save: the window goes
  EXPECT_TRUE(app->app().windows().empty());
  EXPECT_EQ(read(file), "alpha\n");
  EXPECT_TRUE(fs::exists(config() / "session.json"));
}

TEST_F(RootViewTest, PanelsEaseOpenAndClosedOnOneClock) {
  start_drawn();
  const gui::Instant t0 = app->app().now();
  struct Case {
    int ms;
    bool open;
    float amount;
    bool animating;
  };
  // Cubic ease-out over 0.22 s; closing mirrors opening.
  const std::vector<Case> cases = {
      {0, true, 0, true},  {110, true, 0.875f, true},  {220, true, 1, false},
      {0, false, 1, true}, {110, false, 0.125f, true}, {500, false, 0, false},
  };
  for (const Case& c : cases) {
    act([&](workspace::Orvane& o, auto&, auto&) {
      o.workspace_open = c.open;
      o.panel_transitions.workspace = t0;
      const auto tick = workspace::advance_animations(o, t0 + gui::milliseconds(c.ms));
      EXPECT_NEAR(tick.amounts.workspace, c.amount, 1e-5) << c.ms << " " << c.open;
      EXPECT_EQ(tick.animating, c.animating) << c.ms;
      EXPECT_EQ(o.panel_transitions.workspace.has_value(), c.animating) << c.ms;
      // Panels without an animation sit at their flag's end.
      EXPECT_EQ(tick.amounts.assistant, 0);
    });
  }
  // The bottom panel's and the side view's effects only keep frames coming.
  act([&](workspace::Orvane& o, auto&, auto&) {
    o.panel_transitions.workspace.reset();
    workspace::bottom_panel::state(o).problems_anim =
        workspace::bottom_panel::OpenAnimation{t0, 0, 1};
    o.side_view_change = std::pair(workspace::SideView::Explorer, t0);
    EXPECT_TRUE(workspace::advance_animations(o, t0 + gui::milliseconds(199)).animating);
    EXPECT_TRUE(workspace::advance_animations(o, t0 + gui::milliseconds(229)).animating);
    EXPECT_FALSE(o.side_view_change);
    EXPECT_FALSE(workspace::advance_animations(o, t0 + gui::milliseconds(230)).animating);
    EXPECT_FALSE(workspace::bottom_panel::state(o).problems_anim);
  });

  // Through the window: frames come while the panel moves, then stop.
  app->advance_clock(gui::milliseconds(1000));  // past the entrance effects of the start
  window->draw();
  EXPECT_FALSE(window->window().animation_frame_requested());
  const bool was_open = ws().workspace_open;
  window->simulate_keystrokes("secondary-b");
  EXPECT_NE(ws().workspace_open, was_open);
  window->draw();
  EXPECT_TRUE(window->window().animation_frame_requested());
  app->advance_clock(gui::milliseconds(230));
  window->draw();
  EXPECT_FALSE(window->window().animation_frame_requested());
  EXPECT_FALSE(ws().panel_transitions.workspace);
}

TEST_F(RootViewTest, AnIdleWindowDrawsNothingButItsCaret) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + "\n";
  const fs::path file = write("p/a.txt", text);
  write_projects("* " + (dir / "p").string() + "\n");
  start_drawn();
  ASSERT_TRUE(open(file));
  app->advance_clock(gui::milliseconds(1000));  // past the opened tab's reveal
  const int before = pw().presented;
  float widest = 0;
  for (int ms = 0; ms < 10000; ms += 10) {
    const int shown = pw().presented;
    app->advance_clock(gui::milliseconds(10));  // draws what asked to be drawn
    if (pw().presented == shown) continue;
    for (const auto& d : pw().damage) widest = std::max(widest, d.size.width);
  }
  // 10 s at a 530 ms blink: at most 19 caret frames, each repainting only the caret.
  const int frames = pw().presented - before;
  EXPECT_GT(frames, 0);
  EXPECT_LE(frames, 19);
  EXPECT_LE(widest, 6);  // the caret and its anti-aliased edges
}

}  // namespace
