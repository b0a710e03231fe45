// A project's tabs, stacks and panes: the first split, splits that must do nothing,
// activation across panes, the pane bookkeeping of closing a tab, stacks losing members,
// and the name rules.
#include "workspace/project.h"

#include <gtest/gtest.h>

#include "editor/operations.h"
#include "gui/test.h"

namespace {

using workspace::Project;
using workspace::SplitDirection;
using workspace::Tab;

class ProjectTabs : public ::testing::Test {
 protected:
  Tab make_tab() { return editor::new_editor(t.app(), std::nullopt, "", "/p"); }
  // A project with `n` tabs, the last one active.
  Project project_with(size_t n) {
    Project p("/p");
    for (size_t i = 0; i < n; ++i) p.tabs.push_back(make_tab());
    p.active_tab = n - 1;
    return p;
  }
  gui::test::TestApp t;
};

TEST_F(ProjectTabs, TheFirstSplitMovesTheTabIntoANewPaneAndTheEnd) {
  Project p = project_with(3);
  const Tab a = p.tabs[0], b = p.tabs[1], c = p.tabs[2];
  p.split_active(SplitDirection::Right);
  ASSERT_TRUE(p.layout);
  ASSERT_EQ(p.layout->panes.size(), 2u);
  EXPECT_EQ(p.layout->panes[0].tabs, (std::vector<Tab>{a, b}));
  EXPECT_EQ(p.layout->panes[0].active, b);
  EXPECT_EQ(p.layout->panes[1].id, 1u);
  EXPECT_EQ(p.layout->panes[1].tabs, std::vector<Tab>{c});
  EXPECT_EQ(p.layout->root.id, 2u);
  EXPECT_EQ(p.layout->active_pane, 1u);
  EXPECT_EQ(p.tabs, (std::vector<Tab>{a, b, c}));
  EXPECT_EQ(p.active(), c);

  Project q = project_with(3);
  const Tab qa = q.tabs[0], qb = q.tabs[1], qc = q.tabs[2];
  q.active_tab = 0;
  q.split_active(SplitDirection::Right);
  EXPECT_EQ(q.layout->panes[0].active, qb);
  EXPECT_EQ(q.tabs, (std::vector<Tab>{qb, qc, qa}));
  EXPECT_EQ(q.active(), qa);
}

TEST_F(ProjectTabs, SplitsThatWouldLeaveAnEmptyPaneDoNothing) {
  Project one = project_with(1);
  one.split_active(SplitDirection::Right);
  EXPECT_FALSE(one.layout);

  Project p = project_with(2);
  p.split_active(SplitDirection::Right);  // pane 1 holds only the active tab
  const auto before = p.layout->root;
  p.split_active(SplitDirection::Down);
  EXPECT_EQ(p.layout->root, before);
  EXPECT_EQ(p.layout->panes.size(), 2u);
}

TEST_F(ProjectTabs, ActivatingATabOfAnotherPaneKeepsTheOldOneShownInItsPane) {
  Project p = project_with(3);
  const Tab a = p.tabs[0], c = p.tabs[2];
  EXPECT_FALSE(p.is_tab_visible(c));  // no layout: nothing counts as visible
  p.split_active(SplitDirection::Right);
  p.activate_tab(0);
  EXPECT_EQ(p.layout->active_pane, 0u);
  EXPECT_EQ(p.layout->panes[1].active, c);
  EXPECT_TRUE(p.is_tab_visible(c));
  EXPECT_TRUE(p.is_tab_visible(a));
}

TEST_F(ProjectTabs, ClosingInAPaneShowsItsNeighbourOrThePaneBeforeIt) {
  // Three panes side by side: [a, b, c] in pane 0, d in pane 1, e in pane 3.
  Project p = project_with(5);
  const Tab a = p.tabs[0], b = p.tabs[1], c = p.tabs[2], d = p.tabs[3], e = p.tabs[4];
  p.active_tab = 3;
  p.split_active(SplitDirection::Right);  // d alone in pane 1
  p.activate_tab(p.index_of(e).value());
  p.split_tab(e, 1, SplitDirection::Right);  // e alone in pane 3
  ASSERT_EQ(p.layout->root.leaves(), (std::vector<uint64_t>{0, 1, 3}));

  // The middle tab of pane 0 while pane 0 is active: its successor shows.
  p.activate_tab(p.index_of(b).value());
  EXPECT_EQ(p.detach_tab(b), c);
  EXPECT_EQ(p.layout->panes[0].tabs, (std::vector<Tab>{a, c}));

  // The only tab of the active last pane: the pane before it in tree order takes over.
  p.activate_tab(p.index_of(e).value());
  EXPECT_EQ(p.detach_tab(e), d);
  ASSERT_TRUE(p.layout);
  EXPECT_EQ(p.layout->panes.size(), 2u);
  EXPECT_EQ(p.layout->active_pane, 1u);
  std::erase(p.tabs, e);

  // Down to two panes: emptying one drops the layout.
  p.activate_tab(p.index_of(d).value());
  EXPECT_EQ(p.detach_tab(d), c);
  EXPECT_FALSE(p.layout);
}

TEST_F(ProjectTabs, StacksClampTheirShownMemberAndDissolveBelowTwo) {
  Project p = project_with(4);
  const Tab a = p.tabs[0], b = p.tabs[1], c = p.tabs[2], d = p.tabs[3];
  p.tab_stacks.push_back({{a, b, c}, 2});
  p.tab_stacks.push_back({{c, d}, 0});
  p.unstack_tab(c);
  ASSERT_EQ(p.tab_stacks.size(), 1u);
  EXPECT_EQ(p.tab_stacks[0].tabs, (std::vector<Tab>{a, b}));
  EXPECT_EQ(p.tab_stacks[0].active, 1u);
}

TEST(ProjectName, CleansTheTextAndFallsBackToTheFolderLabel) {
  Project p("/work/app");
  p.set_name("My\tApp\n ");
  EXPECT_EQ(p.custom_name, "My App");
  EXPECT_EQ(p.name, "My App");
  for (const char* cleared : {"app", "  \t "}) {
    p.set_name(cleared);
    EXPECT_FALSE(p.custom_name) << cleared;
    EXPECT_EQ(p.name, "app") << cleared;
  }
}

}  // namespace
