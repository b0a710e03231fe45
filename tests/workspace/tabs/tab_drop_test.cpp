// Dropping dragged tabs: the zone under the pointer, the divider's ratio rule, and the
// model changes of stacking a tab, putting it beside another and moving it into a pane.
#include "workspace/tabs/tab_drop.h"

#include <gtest/gtest.h>

#include "editor/editor.h"
#include "gui/test.h"
#include "workspace/split_view.h"
#include "workspace/tabs/tab_bar.h"

namespace {

using workspace::DropZone;
using workspace::Project;
using workspace::SplitDirection;
using workspace::Tab;
using workspace::TabStack;
namespace tabs = workspace::tabs;

TEST(TabDropZone, TheNearestEdgeWithinAQuarterElseTheCentre) {
  struct Case {
    gui::Bounds bounds;
    gui::Point pointer;
    std::optional<DropZone> zone;
  };
  const gui::Bounds square{{100, 100}, {400, 400}};
  const gui::Bounds wide{{0, 0}, {1000, 100}};
  const std::vector<Case> cases = {
      {square, {200, 300}, DropZone::Center},   // exactly a quarter from the left
      {square, {199.6f, 300}, DropZone::Left},  // 0.249
      {square, {300, 300}, DropZone::Center},
      {square, {450, 300}, DropZone::Right},
      {square, {300, 120}, DropZone::Up},
      {square, {300, 480}, DropZone::Down},
      {square, {120, 120}, DropZone::Left},  // as near the left as the top
      {square, {480, 480}, DropZone::Right},
      {square, {100, 100}, DropZone::Left},  // the edges are inside
      {square, {500, 500}, DropZone::Right},
      {square, {99, 300}, std::nullopt},
      {square, {300, 501}, std::nullopt},
      {wide, {500, 10}, DropZone::Up},
      {wide, {500, 50}, DropZone::Center},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tabs::zone_at(c.pointer, c.bounds), c.zone) << c.pointer.x << "," << c.pointer.y;
  }
}

TEST(DividerDrag, MovesOneBoundaryWithinTheMargins) {
  struct Case {
    std::vector<float> ratios;
    size_t index;
    float offset, extent;
    std::vector<float> expected;
    bool moved;
  };
  const std::vector<Case> cases = {
      {{0.5f, 0.5f}, 0, 20, 1000, {0.1f, 0.9f}, true},
      {{0.5f, 0.5f}, 0, 1200, 1000, {0.9f, 0.1f}, true},
      {{0.5f, 0.5f}, 0, 300, 1000, {0.3f, 0.7f}, true},
      // Child 0 keeps its share; the pair keeps its sum.
      {{0.25f, 0.25f, 0.5f}, 1, 900, 1000, {0.25f, 0.65f, 0.1f}, true},
      {{0.25f, 0.25f, 0.5f}, 1, 0, 1000, {0.25f, 0.1f, 0.65f}, true},
      // A small pair keeps half of itself each at the most.
      {{0.9f, 0.05f, 0.05f}, 1, 1000, 1000, {0.9f, 0.05f, 0.05f}, true},
      {{0.5f, 0.5f}, 0, 20, 0, {0.5f, 0.5f}, false},
      {{0.5f, 0.5f}, 1, 20, 1000, {0.5f, 0.5f}, false},
  };
  for (const Case& c : cases) {
    std::vector<float> r = c.ratios;
    EXPECT_EQ(workspace::split_view::drag_ratio(r, c.index, c.offset, c.extent), c.moved);
    ASSERT_EQ(r.size(), c.expected.size());
    for (size_t i = 0; i < r.size(); ++i) EXPECT_NEAR(r[i], c.expected[i], 1e-5) << i;
  }
}

class TabModel : public ::testing::Test {
 protected:
  Tab make_tab() {
    return t.app().create<editor::Editor>([](gui::Context<editor::Editor>& cx) {
      return editor::Editor::create(std::nullopt, "", "/p", cx);
    });
  }
  Project project_with(size_t n) {
    Project p("/p");
    for (size_t i = 0; i < n; ++i) p.tabs.push_back(make_tab());
    p.active_tab = 0;
    return p;
  }
  gui::test::TestApp t;
};

TEST_F(TabModel, SameNamedTabsAreToldApartByTheShortestDistinctFolderTail) {
  auto tab_at = [&](const char* path) {
    return t.app().create<editor::Editor>([&](gui::Context<editor::Editor>& cx) {
      return editor::Editor::create(std::filesystem::path(path), "", "/x", cx);
    });
  };
  const Tab a = tab_at("/x/a/src/main.rs"), b = tab_at("/x/b/src/main.rs"),
            lib = tab_at("/x/b/lib.rs"), c = tab_at("/x/c/lib/main.rs"), untitled = make_tab();
  using Labels = std::map<gui::EntityId, std::string>;
  EXPECT_EQ(workspace::tabs::tab_labels({a, b, lib, untitled}, t.app()),
            (Labels{{a.id(), "a/src"}, {b.id(), "b/src"}}));
  EXPECT_EQ(workspace::tabs::tab_labels({a, b, lib, c}, t.app()),
            (Labels{{a.id(), "a/src"}, {b.id(), "b/src"}, {c.id(), "lib"}}));
}

// The strip asks for the labels at each frame: those of the same tabs come back alike,
// and a file saved under another name, or a tab closed, changes them at once.
TEST_F(TabModel, LabelsFollowTheTabsPathsFromCallToCall) {
  auto tab_at = [&](const char* path) {
    return t.app().create<editor::Editor>([&](gui::Context<editor::Editor>& cx) {
      return editor::Editor::create(std::filesystem::path(path), "", "/x", cx);
    });
  };
  const Tab a = tab_at("/x/a/main.rs"), b = tab_at("/x/b/main.rs"), c = tab_at("/x/c/lib.rs");
  using Labels = std::map<gui::EntityId, std::string>;
  const Labels both{{a.id(), "a"}, {b.id(), "b"}};
  EXPECT_EQ(workspace::tabs::tab_labels({a, b, c}, t.app()), both);
  EXPECT_EQ(workspace::tabs::tab_labels({a, b, c}, t.app()), both);
  b.update(t.app(), [](editor::Editor& e, auto&) { e.path = "/x/b/other.rs"; });
  EXPECT_EQ(workspace::tabs::tab_labels({a, b, c}, t.app()), Labels{});
  c.update(t.app(), [](editor::Editor& e, auto&) { e.path = "/x/c/main.rs"; });
  EXPECT_EQ(workspace::tabs::tab_labels({a, b, c}, t.app()),
            (Labels{{a.id(), "a"}, {c.id(), "c"}}));
  EXPECT_EQ(workspace::tabs::tab_labels({a, b}, t.app()), Labels{});
}

TEST_F(TabModel, StackingGrowsOneStackShowingTheLastDropped) {
  Project p = project_with(3);
  const Tab t0 = p.tabs[0], d = p.tabs[1], e = p.tabs[2];
  p.stack_tab_with(d, t0);
  ASSERT_EQ(p.tab_stacks.size(), 1u);
  EXPECT_EQ(p.tab_stacks[0].tabs, (std::vector<Tab>{t0, d}));
  EXPECT_EQ(p.tab_stacks[0].active, 1u);
  p.stack_tab_with(e, t0);
  EXPECT_EQ(p.tab_stacks[0].tabs, (std::vector<Tab>{t0, d, e}));
  EXPECT_EQ(p.tab_stacks[0].active, 2u);
  // Onto another member of the same stack: it leaves and rejoins at the end.
  p.stack_tab_with(e, d);
  ASSERT_EQ(p.tab_stacks.size(), 1u);
  EXPECT_EQ(p.tab_stacks[0].tabs, (std::vector<Tab>{t0, d, e}));
  EXPECT_EQ(p.tab_stacks[0].active, 2u);
  p.stack_tab_with(e, e);
  EXPECT_EQ(p.tab_stacks[0].tabs.size(), 3u);
}

TEST_F(TabModel, MovingBesideCountsAStackAtItsFirstMember) {
  Project p = project_with(4);
  const Tab a = p.tabs[0], t0 = p.tabs[1], b = p.tabs[2], d = p.tabs[3];
  p.active_tab = 0;
  p.move_tab_beside(d, t0, true);
  EXPECT_EQ(p.tabs, (std::vector<Tab>{a, t0, d, b}));
  EXPECT_EQ(p.active(), a);
  p.move_tab_beside(d, a, false);
  EXPECT_EQ(p.tabs, (std::vector<Tab>{d, a, t0, b}));

  Project q = project_with(4);
  const Tab qb = q.tabs[0], qa = q.tabs[1], qt = q.tabs[2], qd = q.tabs[3];
  q.tab_stacks.push_back(TabStack{{qt, qb}, 0});
  q.move_tab_beside(qd, qt, true);
  EXPECT_EQ(q.tabs, (std::vector<Tab>{qb, qd, qa, qt}));
}

TEST_F(TabModel, TheOnlyTabOfAPaneMovedAwayTakesThePaneWithIt) {
  Project p = project_with(3);
  const Tab a = p.tabs[0], b = p.tabs[1], c = p.tabs[2];
  p.active_tab = 2;
  p.split_active(SplitDirection::Right);  // [a, b] | [c]
  ASSERT_TRUE(p.layout);
  p.split_active(SplitDirection::Down);  // nothing: c is alone in its pane
  p.activate_tab(0);
  p.split_active(SplitDirection::Down);  // [b] / [a] beside [c]
  ASSERT_EQ(p.layout->panes.size(), 3u);
  const workspace::PaneId c_pane = p.layout->pane_holding(c)->id;
  const workspace::PaneId a_pane = p.layout->pane_holding(a)->id;
  p.move_tab_to_pane(a, c_pane);
  ASSERT_TRUE(p.layout);
  EXPECT_EQ(p.layout->panes.size(), 2u);
  EXPECT_EQ(p.layout->pane(a_pane), nullptr);
  EXPECT_EQ(p.layout->active_pane, c_pane);
  EXPECT_EQ(p.tabs.back(), a);
  EXPECT_EQ(p.active(), a);
  // With two panes left, moving b (alone in its pane) drops the layout.
  p.move_tab_to_pane(b, c_pane);
  EXPECT_FALSE(p.layout);
  EXPECT_EQ(p.active(), b);
}

}  // namespace
