// The explorer's window fixture: a temporary project "proj" open in a fresh window with
// the keys of a real start, and the pointer and key sequences the explorer's tests drive.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>

#include "editor/facts.h"
#include "platform/paths.h"
#include "ui/assets.h"
#include "ui/text_input/text_input.h"
#include "workspace/explorer/state.h"
#include "workspace/init.h"
#include "workspace/orvane.h"
#include "workspace/workspace_harness.h"

namespace workspace_test {

class ExplorerWindowTest : public WorkspaceTest {
 protected:
  // The project folder "proj" open in a fresh window with the keys of a real start.
  void open_project() {
    fs::create_directories(dir / "proj");
    window.reset();
    root = {};
    app = std::make_unique<gui::test::TestApp>();
    app->app().set_asset_source(ui::asset_source());
    ui::text_input::key_bindings(app->app());
    workspace::init(app->app());
    open_root(dir / "proj");
    frame();
    settle();
  }
  // Lets the entrances of what just appeared finish.
  void settle() {
    app->advance_clock(gui::milliseconds(400));
    frame();
  }
  fs::path proj() const { return dir / "proj"; }
  void frame() {
    app->run_until_parked();
    window->draw();
  }
  static std::string row(const fs::path& p) { return platform::to_slash(p); }
  gui::Point at(const std::string& id) {
    EXPECT_TRUE(window->bounds_of(id)) << id;
    return window->center_of(id);
  }
  void click(const std::string& id) {
    ASSERT_TRUE(window->click_element(id)) << id;
    frame();
  }
  void right_click(const std::string& id) {
    settle();  // a menu still fading would take the press
    const gui::Point p = at(id);
    window->simulate_mouse_down(p, gui::MouseButton::Right);
    window->simulate_mouse_up(p, gui::MouseButton::Right);
    frame();
    settle();
  }
  // The menu row with this label, clicked.
  void menu(const std::string& label) {
    const auto& items = menu_labels();
    auto found = std::find(items.begin(), items.end(), label);
    ASSERT_NE(found, items.end()) << label << " among " << ::testing::PrintToString(items);
    click("explorer-menu-item-" + std::to_string(found - items.begin()));
    settle();  // the menu fades away
  }
  // The labels of the menu's rows, read from what is painted above the menu's surface.
  std::vector<std::string> menu_labels(const std::string& menu_id = "explorer-menu") {
    std::vector<std::string> labels;
    const auto menu = window->bounds_of(menu_id);
    if (!menu) return labels;
    const auto& prims = window->window().scene().primitives;
    size_t surface = 0;
    while (surface < prims.size()) {
      const auto* q = std::get_if<gui::Quad>(&prims[surface].kind);
      if (q && q->bounds == *menu) break;
      ++surface;
    }
    for (int i = 0;; ++i) {
      const auto row = window->bounds_of(menu_id + "-item-" + std::to_string(i));
      if (!row) break;
      std::string label;
      for (size_t k = surface; k < prims.size() && label.empty(); ++k)
        if (const auto* t = std::get_if<gui::TextPrim>(&prims[k].kind))
          if (row->contains({t->origin.x + 1, t->origin.y + 1}))
            label = t->line ? t->line->text : t->wrapped ? t->wrapped->text : "";
      labels.push_back(label);
    }
    return labels;
  }
  // The texts drawn inside an element, in paint order.
  std::vector<std::string> texts_of(const std::string& id) {
    std::vector<std::string> out;
    const auto b = window->bounds_of(id);
    if (!b) return out;
    for (const auto& p : window->window().scene().primitives)
      if (const auto* t = std::get_if<gui::TextPrim>(&p.kind))
        if (b->contains({t->origin.x + 1, t->origin.y + 1}))
          out.push_back(t->line ? t->line->text : t->wrapped ? t->wrapped->text : "");
    return out;
  }
  std::string texts_in(const std::string& id) {
    std::string out;
    for (const auto& t : texts_of(id)) out += (out.empty() ? "" : " ") + t;
    return out;
  }
  void type_name(const std::string& text) {
    workspace::explorer::state(ws()).naming->input.update(
        app->app(), [&](auto& input, auto& cx) { input.set_text(text, cx); });
    frame();
  }
  std::optional<std::string> naming_error() const {
    return workspace::explorer::state(ws()).naming->error;
  }
  void drag(const std::string& from, const std::string& to) {
    const gui::Point a = at(from), b = at(to);
    window->simulate_mouse_down(a);
    window->simulate_mouse_move({a.x + 4, a.y + 4}, gui::MouseButton::Left);
    window->simulate_mouse_move({(a.x + b.x) / 2, (a.y + b.y) / 2}, gui::MouseButton::Left);
    window->simulate_mouse_move(b, gui::MouseButton::Left);
    window->simulate_mouse_up(b);
    frame();
  }
  std::optional<fs::path> tab_path(size_t i) const {
    const auto* p = active(ws());
    if (!p || i >= p->tabs.size()) return std::nullopt;
    return editor::path_of(p->tabs[i].read(app->app()));
  }
};

}  // namespace workspace_test
