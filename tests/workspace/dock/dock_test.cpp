// The dock layout: reading sidebar-layout.txt (limits, completion, the old rail line,
// every malformed form falling back whole), writing it back, moving panels, fitting
// them into small windows without losing their sizes, and the resize rules.
#include "workspace/dock/dock.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using workspace::default_dock_layout;
using workspace::DockedPanel;
using workspace::DockSide;
using workspace::PanelKind;
using workspace::dock::DockLayout;
using workspace::dock::DockResize;
using workspace::dock::PanelVisibility;
using workspace::dock::Placement;
namespace dock = workspace::dock;

constexpr PanelKind W = PanelKind::Workspace, A = PanelKind::Assistant, I = PanelKind::Image,
                    T = PanelKind::Terminal;
constexpr DockSide L = DockSide::Left, R = DockSide::Right, Top = DockSide::Top,
                   B = DockSide::Bottom;

std::vector<PanelKind> kinds(const std::vector<DockedPanel>& layout) {
  std::vector<PanelKind> out;
  for (const DockedPanel& d : layout) out.push_back(d.kind);
  return out;
}

TEST(DockLayoutFile, ReadsClampsAndCompletesWhatItHolds) {
  struct Case {
    const char* text;
    std::vector<DockedPanel> expected;
  };
  const std::vector<Case> cases = {
      {"workspace left 304 320\r\nimage right 380 320\r\nassistant right 400 320\r\n"
       "terminal bottom 520 280\r\n",
       default_dock_layout()},
      // Limits; a last line without its line feed; any run of blanks between fields.
      {"  workspace\tleft 3e2 320  \nterminal  top 100 1000\nassistant right 400 +320\n"
       "image right 1e3 -5",
       {{W, L, 300, 320}, {T, Top, 420, 800}, {A, R, 400, 320}, {I, R, 800, 160}}},
      {"workspace right 500 200\n",
       {{W, R, 500, 200}, {I, R, 380, 320}, {A, R, 400, 320}, {T, B, 520, 280}}},
      // The image joins the assistant's side, after it on the left.
      {"workspace bottom 304 320\nassistant left 350 320\n",
       {{W, B, 304, 320}, {A, L, 350, 320}, {I, L, 380, 320}, {T, B, 520, 280}}},
      // The old rail line widens the workspace panel by the rail, within the maximum.
      {"navigation left 44 0\nworkspace left 304 320\n",
       {{W, L, 348, 320}, {I, R, 380, 320}, {A, R, 400, 320}, {T, B, 520, 280}}},
      {"workspace left 780 320\nnavigation x y z\nnavigation x y z\n",
       {{W, L, 800, 320}, {I, R, 380, 320}, {A, R, 400, 320}, {T, B, 520, 280}}},
  };
  for (const Case& c : cases) EXPECT_EQ(DockLayout::parse(c.text), c.expected) << c.text;
}

TEST(DockLayoutFile, AnyMalformedLineGivesTheDefaultLayout) {
  const char* cases[] = {
      "",
      "\n",
      "workspace left 304 320\n\nassistant right 400 320\n",
      "workspace left 304 320\n\n",
      "workspace left 304 320\nworkspace right 304 320\n",
      "workspace left 304 320 7\n",
      "workspace left 304\n",
      "workspace left inf 320\n",
      "workspace left nan 320\n",
      "workspace left 1e999 320\n",
      "workspace middle 304 320\n",
      "sidebar left 304 320\n",
      "workspace left 304px 320\n",
      "workspace left ++3 320\n",
      "assistant right 400 320\n",
      "navigation left 44 0\n",
  };
  for (const char* text : cases) EXPECT_EQ(DockLayout::parse(text), default_dock_layout()) << text;
}

TEST(DockLayoutFile, WritesShortestNumbersAndReadsThemBack) {
  std::vector<DockedPanel> layout = {
      {A, Top, 412.5f, 160}, {W, L, 304, 333.25f}, {T, R, 420.1f, 280}, {I, B, 800, 799.5f}};
  const std::string text = DockLayout::to_text(layout);
  EXPECT_EQ(text,
            "assistant top 412.5 160\nworkspace left 304 333.25\nterminal right 420.1 280\n"
            "image bottom 800 799.5\n");
  EXPECT_EQ(DockLayout::parse(text), layout);
}

TEST(DockLayoutMove, PlacesThePanelBeforeAfterOrAtTheEnd) {
  struct Case {
    PanelKind kind;
    DockSide side;
    PanelKind anchor;
    Placement placement;
    std::vector<PanelKind> order;
    DockSide side_after;
  };
  const std::vector<Case> cases = {
      {A, R, A, Placement::End, {W, I, T, A}, R},
      {I, R, A, Placement::After, {W, A, I, T}, R},
      {T, L, W, Placement::Before, {T, W, I, A}, L},
      {W, B, T, Placement::After, {I, A, T, W}, B},
      // Onto its own marker: nothing moves, not even its side.
      {A, L, A, Placement::Before, {W, I, A, T}, R},
  };
  for (const Case& c : cases) {
    std::vector<DockedPanel> layout = default_dock_layout();
    const DockedPanel before = *DockLayout::find(layout, c.kind);
    DockLayout::move_panel(layout, c.kind, c.side, c.anchor, c.placement);
    EXPECT_EQ(kinds(layout), c.order);
    const DockedPanel& moved = *DockLayout::find(layout, c.kind);
    EXPECT_EQ(moved.side, c.side_after);
    EXPECT_EQ(moved.width, before.width);
    EXPECT_EQ(moved.height, before.height);
  }
}

TEST(DockFit, ShrinksEachAxisTogetherAndNeverChangesTheStoredSizes) {
  std::vector<DockedPanel> layout = {
      {W, L, 304, 320}, {A, R, 400, 320}, {I, R, 380, 320}, {T, B, 520, 280}};
  const std::vector<DockedPanel> stored = layout;
  const PanelVisibility all{true, true, true, true};

  auto wide = dock::fit_panels(layout, 1000, 2000, all);
  ASSERT_EQ(wide.size(), 4u);
  const float f = 720.0f / 1084.0f;
  EXPECT_FLOAT_EQ(wide[0].width, 304 * f);
  EXPECT_FLOAT_EQ(wide[1].width, 400 * f);
  EXPECT_FLOAT_EQ(wide[2].width, 380 * f);
  EXPECT_FLOAT_EQ(wide[3].height, 280);  // 2000 tall leaves room below

  float across = 0;
  for (const DockedPanel& d : dock::fit_panels(layout, 600, 2000, all))
    if (workspace::dock::is_horizontal(d.side)) across += d.width;
  EXPECT_NEAR(600 - across, 210, 1e-3);

  // Short: the bottom panel shrinks so the editor keeps min(35 %, 200) down.
  auto short_window = dock::fit_panels(layout, 3000, 400, all);
  EXPECT_FLOAT_EQ(short_window[3].height, 260);

  // The window grows back: the sizes come back, for nothing was written.
  EXPECT_EQ(layout, stored);
  EXPECT_EQ(dock::fit_panels(layout, 4000, 4000, all), stored);
}

TEST(DockFit, TheClosedWorkspaceRailStillTakesItsPlaceOnTheSides) {
  const PanelVisibility none{};
  std::vector<DockedPanel> left = {
      {W, L, 304, 320}, {A, R, 400, 320}, {I, R, 380, 320}, {T, B, 520, 280}};
  auto fitted = dock::fit_panels(left, 1000, 1000, none);
  ASSERT_EQ(kinds(fitted), std::vector<PanelKind>{W});

  std::vector<DockedPanel> bottom = left;
  bottom[0].side = B;
  EXPECT_TRUE(dock::fit_panels(bottom, 1000, 1000, none).empty());
  EXPECT_EQ(kinds(dock::fit_panels(bottom, 1000, 1000, {false, true, false, true})),
            (std::vector<PanelKind>{A, T}));
}

TEST(DockResizeRule, ClampsBetweenTheMinimumAndWhatTheEditorLeaves) {
  struct Case {
    DockResize resize;
    float delta, extent, others, expected;
  };
  const std::vector<Case> cases = {
      {{A, R, 0, 400}, 50, 2000, 304, 450},
      // Never beyond 800, however wide the window.
      {{A, R, 0, 400}, 900, 5000, 0, 800},
      // The editor keeps its reserve: 1200 − 280 − 304 = 616.
      {{A, R, 0, 400}, 400, 1200, 304, 616},
      // Never below the kind's minimum, on either axis.
      {{I, L, 0, 300}, -500, 2000, 0, 220},
      {{T, B, 0, 280}, -500, 2000, 0, 160},
      // A window too narrow for the panel keeps it at its minimum, not at zero; the
      // fitting shrinks it on screen.
      {{W, L, 0, 304}, 100, 400, 380, 264},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(dock::resized_size(c.resize, c.delta, c.extent, c.others), c.expected);
}

TEST(DockExtent, TheTitleBarAndTheZoomComeOffTheWindow) {
  auto at100 = dock::available_extent(1200, 800, 16);
  EXPECT_FLOAT_EQ(at100.width, 1200);
  EXPECT_FLOAT_EQ(at100.height, 765);
  // At 200 % the title bar is 35 units and a window pixel is half a unit.
  auto at200 = dock::available_extent(1200, 800, 32);
  EXPECT_FLOAT_EQ(at200.width, 600);
  EXPECT_FLOAT_EQ(at200.height, 365);
  // At 50 % the title bar keeps its 30 pixels: 60 units.
  auto at50 = dock::available_extent(1200, 800, 8);
  EXPECT_FLOAT_EQ(at50.height, 1540);
  EXPECT_FLOAT_EQ(dock::available_extent(100, 20, 16).height, 0);
}

}  // namespace
