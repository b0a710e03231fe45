// Tabs, panes and docked panels driven with the pointer as a person would: tabs
// reordered, stacked and split off by dragging, the last tab of a pane joining another,
// dividers dragged, a short drag counting as a click, panels resized and docked to
// another side, and the layout read back after a restart.
#include <gtest/gtest.h>

#include "editor/operations.h"
#include "support/element_host.h"
#include "ui/theme.h"
#include "workspace/dock/dock.h"
#include "workspace/dock/root.h"
#include "workspace/dock/state.h"
#include "workspace/init.h"
#include "workspace/orvane.h"
#include "workspace/orvane_overlays.h"
#include "workspace/tabs/root.h"
#include "workspace/tabs/state.h"
#include "workspace/tabs/tab_drop.h"
#include "workspace/workspace_harness.h"

namespace {

using namespace workspace_test;
using workspace::DockedPanel;
using workspace::DockSide;
using workspace::PanelKind;
using workspace::Tab;
using workspace::dock::DockLayout;

// Tests find elements by id, steer the pointer from their drawn bounds, and then compare the
// project's tabs and panes or the stored dock layout. Bounds belong to the last drawing, so a test
// draws again after a change before it measures.
class DockWindow : public WorkspaceTest {
 protected:
  void SetUp() override {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) write("proj/" + std::string(name), name);
    write_projects((dir / "proj").string() + "\n");
    start();
  }
  // Returns the tabs in opening order, so t[0], t[1] and t[2] stand for a.txt, b.txt and c.txt
  // throughout. The last one opened, c.txt, is left active, and the draw gives the tabs bounds to
  // aim at.
  std::vector<Tab> open_all() {
    std::vector<Tab> tabs;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) tabs.push_back(*open(dir / "proj" / name));
    window->draw();
    return tabs;
  }
  static std::string tab_id(const Tab& t) { return "tab-" + std::to_string(t.id()); }
  // A missing element is recorded as a failure, but the test runs on with an empty box at the
  // origin, so later failures in the same test may only follow from the first.
  gui::Bounds bounds(const std::string& id) {
    auto b = window->bounds_of(id);
    EXPECT_TRUE(b.has_value()) << id;
    return b.value_or(gui::Bounds{});
  }
  // Press at `from`, move far enough to start a drag, then to `to`, and release there.
  void drag(gui::Point from, gui::Point to) {
    window->simulate_mouse_move(from);
    window->simulate_mouse_down(from);
    // The first move is small and only starts the drag; the later ones, by way of the midpoint,
    // then arrive as moves of a drag already running.
    window->simulate_mouse_move({from.x + 6, from.y + 1}, gui::MouseButton::Left);
    window->simulate_mouse_move({(from.x + to.x) / 2, (from.y + to.y) / 2}, gui::MouseButton::Left);
    window->simulate_mouse_move(to, gui::MouseButton::Left);
    window->simulate_mouse_up(to);
    window->draw();
  }
  // Presses at `grip` and moves far enough to start a drag, holding the button.
  void start_drag(gui::Point grip) {
    window->simulate_mouse_move(grip);
    window->simulate_mouse_down(grip);
    window->simulate_mouse_move({grip.x + 6, grip.y + 1}, gui::MouseButton::Left);
    // A fatal assertion leaves only this helper, not the test that called it, which is why callers
    // wrap the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(app->app().has_active_drag());
  }
  // Moves the held drag to `p` and draws once the marker's and zone's slides are over.
  void drag_over(gui::Point p) {
    window->simulate_mouse_move(p, gui::MouseButton::Left);
    app->advance_clock(gui::milliseconds(160));
    window->draw();
  }
  const workspace::Project& project() const { return *active(ws()); }
  // Gives the size and side kept in the layout, not what is drawn. The reference points into live
  // state, so a value needed for a later comparison has to be copied first.
  const DockedPanel& stored(PanelKind kind) const {
    return *DockLayout::find(workspace::dock::state(ws()).dock_layout, kind);
  }
};

TEST_F(DockWindow, ATabDraggedBeforeAnotherMovesThere) {
  const std::vector<Tab> t = open_all();
  const gui::Bounds a = bounds(tab_id(t[0]));
  // A tenth of the way into a tab counts as its leading edge and inserts before it; on a tab 100
  // wide that is 10 from the left. The middle of a tab stacks instead, as the next test shows.
  drag(bounds(tab_id(t[2])).center(), {a.left() + a.size.width * 0.1f, a.center().y});
  EXPECT_EQ(project().tabs, (std::vector<Tab>{t[2], t[0], t[1]}));
  EXPECT_EQ(project().active(), t[2]);
  EXPECT_FALSE(app->app().has_active_drag());
}

TEST_F(DockWindow, ATabDroppedOnTheMiddleOfAnotherStacksWithIt) {
  const std::vector<Tab> t = open_all();
  drag(bounds(tab_id(t[2])).center(), bounds(tab_id(t[1])).center());
  ASSERT_EQ(project().tab_stacks.size(), 1u);
  // The tab dropped on comes first and the dragged one after it, so b.txt is the member whose id
  // names the stack's elements.
  EXPECT_EQ(project().tab_stacks[0].tabs, (std::vector<Tab>{t[1], t[2]}));
  // One tab stands for the stack, keyed by its first member, and the stack bar lists both.
  EXPECT_TRUE(window->bounds_of(tab_id(t[1])));
  EXPECT_FALSE(window->bounds_of(tab_id(t[2])));
  EXPECT_TRUE(window->bounds_of("tab-stack-bar"));
  EXPECT_TRUE(window->bounds_of("tab-stack-" + std::to_string(t[1].id())));
}

TEST_F(DockWindow, TabsDroppedOnPaneEdgesSplitRightThenDown) {
  const std::vector<Tab> t = open_all();
  const gui::Bounds area = bounds("editor-area");
  // A drop 5 % in from the right edge splits the area: on one 1000 wide, the release is 50 short
  // of the edge.
  drag(bounds(tab_id(t[2])).center(), {area.right() - area.size.width * 0.05f, area.center().y});
  ASSERT_TRUE(project().layout);
  const auto& first = *project().layout;
  ASSERT_EQ(first.panes.size(), 2u);
  EXPECT_EQ(first.root.axis, workspace::SplitAxis::Horizontal);
  // Leaves are listed from left to right here, so the dragged tab's new pane is the last.
  EXPECT_EQ(first.pane_holding(t[2])->id, first.root.leaves().back());

  // b, in the left pane with a, goes below that pane.
  const workspace::PaneId left = first.root.leaves().front();
  // The pane's id is taken from the layout before the second drag, since that drag changes the
  // tree the reference above looks into.
  const gui::Bounds pane = bounds("pane-" + std::to_string(left));
  drag(bounds(tab_id(t[1])).center(), {pane.center().x, pane.bottom() - pane.size.height * 0.05f});
  const auto& second = *project().layout;
  ASSERT_EQ(second.panes.size(), 3u);
  // The left pane's place in the root is now taken by a vertical node holding the old pane and,
  // below it, the new one. A leaf of the tree carries the id of its pane, which lets the last
  // child be compared with b.txt's pane.
  const workspace::SplitNode& column = second.root.children.front();
  EXPECT_EQ(column.axis, workspace::SplitAxis::Vertical);
  EXPECT_EQ(column.children.back().id, second.pane_holding(t[1])->id);
  EXPECT_EQ(project().active(), t[1]);
}

TEST_F(DockWindow, TheLastTabOfAPaneDraggedIntoAnotherJoinsIt) {
  const std::vector<Tab> t = open_all();
  // The split moves the active tab, c.txt, into a new pane on the right, where it is alone; a.txt
  // and b.txt stay on the left.
  act([](auto& o, auto& w, auto& cx) {
    workspace::tabs::split_active(o, workspace::SplitDirection::Right, w, cx);
  });
  window->draw();
  ASSERT_TRUE(project().layout);
  const workspace::PaneId left = project().layout->root.leaves().front();
  const gui::Bounds target = bounds("pane-" + std::to_string(left));
  drag(bounds(tab_id(t[2])).center(), {target.center().x, target.center().y + 40});
  // Dragging c.txt away empties the right pane. With one pane left there is no split to describe,
  // so the project holds no layout at all rather than a tree of one leaf.
  EXPECT_FALSE(project().layout);
  EXPECT_EQ(project().tabs.back(), t[2]);
  EXPECT_EQ(project().active(), t[2]);
}

// A pane's drop zones lie over the whole pane, its tab bar too; over a tab of that bar
// no zone is chosen, so a drop there still goes to the tab.
TEST_F(DockWindow, APanesZonesCoverItsTabBarAndItsTabsStillTakeTheirDrops) {
  const std::vector<Tab> t = open_all();
  act([](auto& o, auto& w, auto& cx) {
    workspace::tabs::split_active(o, workspace::SplitDirection::Right, w, cx);
  });
  window->draw();
  ASSERT_TRUE(project().layout);
  const workspace::PaneId right = project().layout->root.leaves().back();
  // The rest of the test relies on c.txt being in the right pane, while b.txt, dragged below,
  // starts in the left one.
  ASSERT_EQ(project().layout->pane_holding(t[2])->id, right);
  const gui::Bounds pane = bounds("pane-" + std::to_string(right));
  ASSERT_NO_FATAL_FAILURE(start_drag(bounds(tab_id(t[1])).center()));

  drag_over({pane.center().x, pane.center().y + 40});
  // The drop target must match the pane's full box, tab bar included, not just the text area under
  // the bar.
  EXPECT_EQ(bounds("drop-target-" + std::to_string(right)), pane);
  // The zone drawn: the box in the drop zones' tint.
  std::optional<gui::Bounds> zone;
  // If several quads carry the tint, the last one painted is kept; with none, the optional stays
  // empty and the comparison below fails.
  for (const auto& q : test_support::painted<gui::Quad>(window->window()))
    if (q.background == ui::theme::drop_zone) zone = q.bounds;
  EXPECT_EQ(zone, pane);

  const gui::Bounds c = bounds(tab_id(t[2]));
  drag_over({c.left() + c.size.width * 0.1f, c.center().y});
  // Pane zone and tab marker exclude each other: with the pointer over c.txt's tab the pane's
  // target is None and the insert marker is shown instead.
  EXPECT_EQ(workspace::tabs::state(ws()).pane_drop_target.target,
            workspace::PaneDropTarget::Target::None);
  EXPECT_TRUE(window->bounds_of("tab-insert-before"));
  window->simulate_mouse_up({c.left() + c.size.width * 0.1f, c.center().y});
  window->draw();
  ASSERT_TRUE(project().layout);
  EXPECT_EQ(project().layout->pane_holding(t[1])->id, right);
  const auto& tabs = project().tabs;
  // The drop does both things at once: b.txt changes pane and lands before c.txt in the project's
  // order of tabs.
  EXPECT_LT(std::find(tabs.begin(), tabs.end(), t[1]), std::find(tabs.begin(), tabs.end(), t[2]));
}

TEST_F(DockWindow, ADividerDraggedMovesTheBoundary) {
  open_all();
  act([](auto& o, auto& w, auto& cx) {
    workspace::tabs::split_active(o, workspace::SplitDirection::Right, w, cx);
  });
  window->draw();
  const uint64_t node = project().layout->root.id;
  // The divider's id is made of its index among the node's boundaries and the node's id; 0 is the
  // one between the first two children.
  const std::string id = "split-divider-0-" + std::to_string(node);
  const gui::Bounds split = bounds("split-node-" + std::to_string(node));
  const gui::Point grip = bounds(id).center();
  window->simulate_mouse_move(grip);
  window->simulate_mouse_down(grip);
  // The pointer's place within the split node becomes the first ratio: 30 % of the way across
  // gives about 0.3, and the neighbour takes the rest so that the sum stays 1.
  window->simulate_mouse_move({split.left() + split.size.width * 0.3f, grip.y},
                              gui::MouseButton::Left);
  // The resize state lives only as long as the button is held; the release must clear it, or later
  // moves would go on shifting the boundary.
  EXPECT_TRUE(workspace::dock::state(ws()).split_resize);
  window->simulate_mouse_up({split.left() + split.size.width * 0.3f, grip.y});
  EXPECT_FALSE(workspace::dock::state(ws()).split_resize);
  const auto& ratios = project().layout->root.ratios;
  EXPECT_NEAR(ratios[0], 0.3f, 0.01f);
  EXPECT_NEAR(ratios[0] + ratios[1], 1.0f, 1e-5f);
  // The ratios are already new, but the divider's bounds are those of the last drawing until the
  // window draws again.
  window->draw();
  EXPECT_NEAR(bounds(id).center().x, split.left() + split.size.width * 0.3f, 2);
}

// What the window draws mid-drag: the markers and zones of a drag are redrawn without
// redrawing the rest of the window, which must not leave them, or an edit, behind.
TEST_F(DockWindow, WhileATabIsDraggedTheMarkerZoneAndPreviewFollowThePointer) {
  const std::vector<Tab> t = open_all();
  const gui::Bounds first = bounds(tab_id(t[0]));
  const gui::Bounds area = bounds("editor-area");
  // Collects each painted text with its origin. A text primitive holds either a single line or a
  // wrapped block, so whichever is set is read.
  const auto texts = [&] {
    std::vector<std::pair<std::string, gui::Point>> out;
    for (const auto& p : test_support::painted<gui::TextPrim>(window->window()))
      out.push_back({p.line ? p.line->text : p.wrapped->text, p.origin});
    return out;
  };
  const auto shows = [&](const std::string& text) {
    for (const auto& [t, at] : texts())
      if (t == text) return true;
    return false;
  };
  ASSERT_NO_FATAL_FAILURE(start_drag(bounds(tab_id(t[2])).center()));

  drag_over({first.left() + first.size.width * 0.1f, first.center().y});
  const auto marker = window->bounds_of("tab-insert-before");
  ASSERT_TRUE(marker);
  // The marker sits on the boundary between tabs, centred on the left edge of the first one,
  // rather than inside the tab it precedes.
  EXPECT_NEAR(marker->center().x, first.left(), 4);

  // Within the text, where moving on hovers nothing new: only the drop target's own
  // redraw can show the next zone.
  const auto at = [&](float fx, float fy) {
    // Turns fractions of the editor area into a window point: in an area 1000 by 600, (0.5, 0.85)
    // is 500 across and 510 down from its top left corner.
    return gui::Point{area.left() + area.size.width * fx, area.top() + area.size.height * fy};
  };
  // Right, bottom and left in turn. Both sides share one label, so the bottom zone between them
  // makes the text change at every step.
  const struct {
    gui::Point at;
    const char* label;
  } zones[] = {
      {at(0.8f, 0.5f), "Open to the side"},
      {at(0.5f, 0.85f), "Open below"},
      {at(0.2f, 0.5f), "Open to the side"},
  };
  for (const auto& zone : zones) {
    drag_over(zone.at);
    EXPECT_FALSE(window->bounds_of("tab-insert-before")) << zone.label;
    EXPECT_TRUE(shows(zone.label)) << zone.label;
    // The preview hangs from the pointer, below the strip.
    bool preview = false;
    // The tab strip may paint the same file name, so the text alone proves nothing; it must also
    // lie less than 40 from the pointer's height.
    for (const auto& [text, at] : texts())
      preview |= text == "c.txt" && std::abs(at.y - zone.at.y) < 40;
    EXPECT_TRUE(preview) << zone.label;
  }
  // The pointer has moved on to the left zone, so the label of the zone before it must be gone.
  EXPECT_FALSE(shows("Open below"));

  // An editor that changes while the drag runs still draws its change.
  t[2].update(app->app(), [](editor::Editor& e, auto& cx) {
    editor::replace_all_text(e, "changed mid drag", cx);
  });
  window->draw();
  EXPECT_TRUE(shows("changed mid drag"));

  // The release over the left zone splits the area in two, and the zone's label must go with the
  // drag.
  window->simulate_mouse_up(zones[2].at);
  window->draw();
  ASSERT_TRUE(project().layout);
  EXPECT_EQ(project().layout->root.leaves().size(), 2u);
  EXPECT_FALSE(shows("Open to the side"));
}

TEST_F(DockWindow, PanesFollowADividerWhileItIsStillHeld) {
  open_all();
  act([](auto& o, auto& w, auto& cx) {
    workspace::tabs::split_active(o, workspace::SplitDirection::Right, w, cx);
  });
  window->draw();
  const uint64_t node = project().layout->root.id;
  const std::vector<workspace::PaneId> panes = project().layout->root.leaves();
  const gui::Bounds split = bounds("split-node-" + std::to_string(node));
  const gui::Point grip = bounds("split-divider-0-" + std::to_string(node)).center();
  window->simulate_mouse_move(grip);
  window->simulate_mouse_down(grip);
  // The positions go left, right and back again, so a pane that only followed in one direction
  // would be caught. Both pane edges are measured after every move, with the button still down.
  for (const float f : {0.3f, 0.62f, 0.45f}) {
    const float x = split.left() + split.size.width * f;
    window->simulate_mouse_move({x, grip.y}, gui::MouseButton::Left);
    EXPECT_NEAR(bounds("pane-" + std::to_string(panes[0])).right(), x, 2) << f;
    EXPECT_NEAR(bounds("pane-" + std::to_string(panes[1])).left(), x, 2) << f;
  }
  window->simulate_mouse_up({split.left() + split.size.width * 0.45f, grip.y});
  EXPECT_NEAR(project().layout->root.ratios[0], 0.45f, 0.01f);
}

TEST_F(DockWindow, AShortDragReleasedOnItsTabIsAClick) {
  const std::vector<Tab> t = open_all();
  ASSERT_EQ(project().active(), t[2]);
  const gui::Point p = bounds(tab_id(t[0])).center();
  window->simulate_mouse_move(p);
  window->simulate_mouse_down(p);
  // Five pixels are enough to start a drag, as the assertion after this line confirms, yet the
  // release is still over the tab that was pressed. It then activates a.txt, as a click would, and
  // leaves the order alone.
  window->simulate_mouse_move({p.x + 5, p.y}, gui::MouseButton::Left);
  ASSERT_TRUE(app->app().has_active_drag());
  window->simulate_mouse_up({p.x + 5, p.y});
  EXPECT_FALSE(app->app().has_active_drag());
  EXPECT_EQ(project().active(), t[0]);
  EXPECT_EQ(project().tabs, (std::vector<Tab>{t[0], t[1], t[2]}));
}

TEST_F(DockWindow, APanelResizedAndDockedElsewhereComesBackAfterARestart) {
  act([](auto& o, auto&, auto& cx) {
    o.assistant_open = true;
    cx.notify();
  });
  window->draw();
  // Copied as a number, since the drag changes the entry that stored() refers to.
  const float before = stored(PanelKind::Assistant).width;
  const gui::Point grip = bounds("assistant-resize").center();
  window->simulate_mouse_move(grip);
  window->simulate_mouse_down(grip);
  // The assistant is docked on the right, so its handle is on its left side and moving 60 to the
  // left widens it by 60: from 400 to 460, for example.
  window->simulate_mouse_move({grip.x - 60, grip.y}, gui::MouseButton::Left);
  window->simulate_mouse_up({grip.x - 60, grip.y});
  EXPECT_FLOAT_EQ(stored(PanelKind::Assistant).width, before + 60);
  EXPECT_FALSE(workspace::dock::state(ws()).dock_resize);
  window->draw();
  EXPECT_NEAR(bounds("assistant-sidebar").size.width, before + 60, 1);

  // The header dragged onto the left side's target, which shows once the drag runs.
  const gui::Point header = bounds("assistant-drag").center();
  window->simulate_mouse_move(header);
  window->simulate_mouse_down(header);
  window->simulate_mouse_move({header.x - 20, header.y + 20}, gui::MouseButton::Left);
  const gui::Point target = bounds("dock-left").center();
  window->simulate_mouse_move(target, gui::MouseButton::Left);
  window->simulate_mouse_up(target);
  EXPECT_EQ(stored(PanelKind::Assistant).side, DockSide::Left);
  // Docking to a side's target puts the panel at the end of the layout's order as well as changing
  // its side.
  EXPECT_EQ(workspace::dock::state(ws()).dock_layout.back().kind, PanelKind::Assistant);
  EXPECT_FALSE(workspace::dock::state(ws()).panel_drag);

  // Starting again builds the state from the saved file, so side and width below show that both
  // the resize and the move were written.
  start();
  EXPECT_EQ(stored(PanelKind::Assistant).side, DockSide::Left);
  EXPECT_FLOAT_EQ(stored(PanelKind::Assistant).width, before + 60);
  EXPECT_EQ(read(config() / "sidebar-layout.txt"),
            DockLayout::to_text(workspace::dock::state(ws()).dock_layout));
}

TEST_F(DockWindow, WhileAHeaderIsDraggedTheOthersShowMarkersAndNoHandles) {
  act([](auto& o, auto&, auto& cx) {
    o.assistant_open = true;
    o.image_open = true;
    cx.notify();
  });
  window->draw();
  // The handle is there before the drag, which gives its absence during the drag a meaning.
  EXPECT_TRUE(window->bounds_of("image-resize"));
  const gui::Point p = bounds("assistant-drag").center();
  window->simulate_mouse_move(p);
  window->simulate_mouse_down(p);
  window->simulate_mouse_move({p.x - 30, p.y + 30}, gui::MouseButton::Left);
  ASSERT_EQ(workspace::dock::state(ws()).panel_drag, PanelKind::Assistant);
  for (const char* id : {"dock-left", "dock-right", "dock-top", "dock-bottom",
                         "image-insert-before", "image-insert-after"})
    EXPECT_TRUE(window->bounds_of(id)) << id;
  // The dragged panel offers no marker beside itself, as dropping it there would move nothing, and
  // the resize handles are withdrawn while the drag runs.
  for (const char* id : {"assistant-insert-before", "image-resize", "assistant-resize"})
    EXPECT_FALSE(window->bounds_of(id)) << id;

  // Escape ends it; nothing moved and nothing was written.
  workspace::init(app->app());
  window->simulate_keystrokes("escape");
  EXPECT_FALSE(workspace::dock::state(ws()).panel_drag);
  EXPECT_FALSE(app->app().has_active_drag());
  EXPECT_EQ(workspace::dock::state(ws()).dock_layout, workspace::default_dock_layout());
  EXPECT_FALSE(fs::exists(config() / "sidebar-layout.txt"));
}

TEST_F(DockWindow, AMalformedLayoutFileReadsAsTheDefault) {
  // The workspace is named twice, which makes the whole file malformed, so not even its valid
  // first line is used. The temporary stream closes at the end of the statement, so the text is on
  // disk before the restart.
  std::ofstream(config() / "sidebar-layout.txt") << "workspace left 304 320\nworkspace left 1 1\n";
  start();
  EXPECT_EQ(workspace::dock::state(ws()).dock_layout, workspace::default_dock_layout());
  // The reset writes the default layout out, replacing the malformed text.
  act([](auto& o, auto& w, auto& cx) { workspace::dock::reset_layout(o, w, cx); });
  EXPECT_EQ(read(config() / "sidebar-layout.txt"),
            DockLayout::to_text(workspace::default_dock_layout()));
}

TEST_F(DockWindow, ResizingFollowsTheZoomAndKeepsItsBounds) {
  act([](auto& o, auto& w, auto&) { workspace::set_zoom(o, 150, w); });
  act([](auto& o, auto&, auto& cx) {
    o.terminal_open = true;
    cx.notify();
  });
  window->draw();
  // At 150 % 30 window pixels are 20 layout units; dragging a bottom panel's handle up
  // makes it taller.
  act([](auto& o, auto& w, auto&) {
    workspace::dock::start_dock_resize(o, PanelKind::Terminal, {300, 700}, w);
  });
  // Pressing the handle alone must not change the size; only the move that follows does.
  EXPECT_FLOAT_EQ(stored(PanelKind::Terminal).height, 280);
  act([](auto& o, auto& w, auto& cx) {
    workspace::dock::resize_dock_panel(
        o, gui::MouseMoveEvent{{300, 670}, gui::MouseButton::Left, {}}, w, cx);
  });
  // From 700 up to 670 is 30 window pixels, and 30 / 1.5 = 20 units, so the height goes from 280
  // to 300.
  EXPECT_FLOAT_EQ(stored(PanelKind::Terminal).height, 300);
  // A zoom change ends the resize without writing it.
  act([](auto& o, auto& w, auto& cx) { change_zoom(o, 0, true, w, cx); });
  EXPECT_FALSE(workspace::dock::state(ws()).dock_resize);
  EXPECT_FALSE(fs::exists(config() / "sidebar-layout.txt"));

  // Double clicks put back the default size of the handle's axis.
  struct Case {
    PanelKind kind;
    DockSide side;
    // A zero marks the axis the reset must leave alone; the checks below then expect the 600 set
    // beforehand.
    float width, height;
  };
  // The side decides the axis: on the left the terminal gets its width of 520 back and keeps a
  // height of 600, at the bottom it gets its height of 280 back and keeps a width of 600.
  for (const Case& c : {Case{PanelKind::Terminal, DockSide::Left, 520, 0},
                        Case{PanelKind::Terminal, DockSide::Bottom, 0, 280},
                        Case{PanelKind::Image, DockSide::Top, 0, 320}}) {
    act([&](auto& o, auto&, auto& cx) {
      DockedPanel& d = DockLayout::entry(workspace::dock::state(o).dock_layout, c.kind);
      d.side = c.side;
      // Both sizes are set away from their defaults, so a reset that touched the wrong axis, or
      // both, would show.
      d.width = d.height = 600;
      workspace::dock::reset_panel_size(o, c.kind, cx);
    });
    EXPECT_FLOAT_EQ(stored(c.kind).width, c.width ? c.width : 600);
    EXPECT_FLOAT_EQ(stored(c.kind).height, c.height ? c.height : 600);
  }
}

}  // namespace
