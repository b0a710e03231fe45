// The bottom panel's window fixture: a temporary git repository beside the test's folder
// and the clicks, waits and row counts the tests of its tabs drive.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "editor/painted_texts.h"
#include "support/git_sandbox.h"
#include "workspace/bottom_panel/panel_state.h"
#include "workspace/bottom_panel/root.h"
#include "workspace/history_panel/state.h"
#include "workspace/workspace_harness.h"

namespace workspace_test {

class BottomPanelTest : public WorkspaceTest {
 protected:
  BottomPanelTest() {
    box.env().set("XDG_CONFIG_HOME", (dir / "config").string());
    box.env().set("OPENROUTER_API_KEY", std::nullopt);
  }
  void settle() {
    app->advance_clock(gui::milliseconds(300));
    window->draw();
  }
  void click(const std::string& id) {
    settle();
    ASSERT_TRUE(window->click_element(id)) << id;
    app->run_until_parked();
    settle();
  }
  bool drawn(const std::string& id) {
    settle();
    return window->bounds_of(id).has_value();
  }
  bool shows(const std::string& text) {
    settle();
    for (const auto& t : view_test::painted_texts(window->window()))
      if (t.text == text) return true;
    return false;
  }
  bool wait(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      app->run_until_parked();
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      app->app().foreground().wait_for_work(deadline);
    }
  }
  // The rows of the last frame whose ids pair `name` with an index: how many, the lowest
  // and the highest index.
  struct RowsDrawn {
    size_t count = 0;
    size_t first = SIZE_MAX;
    size_t last = 0;
  };
  RowsDrawn rows_drawn(const std::string& name) {
    RowsDrawn d;
    const std::string prefix = name + "-";
    for (const std::string& id : window->window().element_ids()) {
      if (id.rfind(prefix, 0) != 0) continue;
      const std::string index = id.substr(prefix.size());
      if (index.empty() || index.find_first_not_of("0123456789") != std::string::npos) continue;
      const size_t n = std::stoul(index);
      ++d.count;
      d.first = std::min(d.first, n);
      d.last = std::max(d.last, n);
    }
    return d;
  }
  // Few of the `total` rows named `name` are built, and they are one unbroken run that
  // fills the part of the list `list_id` the rows pass through.
  void expect_rows_fill_the_view(const std::string& name, size_t total,
                                 const std::string& list_id) {
    settle();
    const RowsDrawn d = rows_drawn(name);
    ASSERT_GT(d.count, 0u) << name;
    EXPECT_LT(d.count, 150u) << name;
    EXPECT_EQ(d.count, d.last - d.first + 1) << "a gap among the rows of " << name;
    const auto list = window->bounds_of(list_id);
    const auto top = window->bounds_of(name + "-" + std::to_string(d.first));
    const auto bottom = window->bounds_of(name + "-" + std::to_string(d.last));
    ASSERT_TRUE(list && top && bottom);
    EXPECT_TRUE(d.first == 0 || top->top() <= list->top()) << d.first;
    EXPECT_TRUE(d.last + 1 == total || bottom->bottom() >= list->bottom()) << d.last;
  }
  void wheel(const std::string& list_id, float dy, int times) {
    const gui::Point over = window->center_of(list_id);
    window->simulate_mouse_move(over);
    for (int i = 0; i < times; ++i) {
      window->window().dispatch_mouse(
          gui::ScrollWheelEvent{over, gui::ScrollDelta{gui::ScrollDelta::Pixels, {0, dy}}, {}});
      window->draw();
    }
  }
  // Brings the History tab to the front and waits until its commits are read.
  bool show_history() {
    act([](auto& o, auto& w, auto& cx) {
      workspace::bottom_panel::select_bottom_tab(o, workspace::bottom_panel::BottomTab::History, w,
                                                 cx);
    });
    return wait([&] { return workspace::history_panel::state(ws()).history.history != nullptr; });
  }
  const workspace::bottom_panel::BottomPanelState& panel() const {
    return workspace::bottom_panel::state(ws());
  }
  bool changes_loaded() const {
    return panel().changes.kind == workspace::bottom_panel::ChangesState::Kind::Loaded;
  }

  testing_git::GitSandbox box;
};

}  // namespace workspace_test
