// The Browser and Extensions tabs of the tab strip, clicked as a user would: each click
// shows its page the way opening it does (the other page hidden, the browser started
// and revealed, the page's input focused), and a file tab hides both again.
#include <gtest/gtest.h>

#include <memory>

#include "ui/widgets.h"
#include "workspace/browser_page/view.h"
#include "workspace/orvane.h"
#include "workspace/workspace_harness.h"

namespace {

using namespace workspace_test;
using workspace::browser_page::BrowserState;
using workspace::browser_page::BrowserView;
using workspace::browser_page::StartResult;

class PageTabsTest : public WorkspaceTest {
 protected:
  PageTabsTest() {
    env.set("XDG_DATA_HOME", (dir / "data").string());
    // Nothing answers here: the catalogue fails at once instead of reaching out.
    env.set("ORVANE_EXTENSIONS_CATALOG_URL", "http://127.0.0.1:1/catalog.json");
  }
  // A project holding main.rs, open in a tab; the browser's start only counts itself.
  workspace::Tab start_with_file() {
    write("a/main.rs", "fn main() {}\n");
    write_projects("* " + (dir / "a").string() + "\n");
    start();
    ui::init_widgets(app->app());
    ws().browser_page.view.update(app->app(), [this](BrowserView& v, BrowserView::Cx&) {
      v.starter = [starts = starts] {
        ++*starts;
        return StartResult{std::nullopt, BrowserState{BrowserState::Kind::Missing, {}}};
      };
    });
    auto tab = open(dir / "a" / "main.rs");
    EXPECT_TRUE(tab);
    return *tab;
  }
  void click(const std::string& id) {
    window->draw();
    ASSERT_TRUE(window->click_element(id)) << id;
    app->run_until_parked();
    window->draw();
  }
  bool focused(const gui::FocusHandle& handle) { return handle.is_focused(window->window()); }

  std::shared_ptr<int> starts = std::make_shared<int>(0);
};

TEST_F(PageTabsTest, ClickingAPageTabShowsThatPageAsOpeningItDoes) {
  const workspace::Tab file = start_with_file();
  act([](auto& o, auto& w, auto& cx) { o.open_extensions_page(w, cx); });
  act([](auto& o, auto& w, auto& cx) { o.open_browser_page(w, cx); });
  ASSERT_EQ(*starts, 1);
  ASSERT_EQ(ws().browser_page.reveal_count, 1u);

  enum class Shown { File, Browser, Extensions };
  struct Step {
    std::string click;
    Shown shown;
    int starts;
    uint64_t reveals;
  };
  const std::string file_tab = "tab-" + std::to_string(file.id());
  const Step steps[] = {
      {file_tab, Shown::File, 1, 1},
      // The browser that was missing is looked for again, as on every open.
      {"browser-tab", Shown::Browser, 2, 2},
      {"extensions-tab", Shown::Extensions, 2, 2},
      {"browser-tab", Shown::Browser, 3, 3},
      // A click on the tab already shown reveals nothing anew.
      {"browser-tab", Shown::Browser, 4, 3},
      {file_tab, Shown::File, 4, 3},
      {"extensions-tab", Shown::Extensions, 4, 3},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.click);
    click(step.click);
    gui::App& a = app->app();
    EXPECT_EQ(ws().browser_page.shown, step.shown == Shown::Browser);
    EXPECT_EQ(ws().extensions_page.shown, step.shown == Shown::Extensions);
    EXPECT_TRUE(ws().browser_page.open);
    EXPECT_TRUE(ws().extensions_page.open);
    EXPECT_EQ(*starts, step.starts);
    EXPECT_EQ(ws().browser_page.reveal_count, step.reveals);
    const BrowserView& view = ws().browser_page.view.read(a);
    switch (step.shown) {
      case Shown::File:
        EXPECT_TRUE(focused(file.read(a).focus_handle));
        EXPECT_TRUE(window->bounds_of("browser-page") == std::nullopt);
        break;
      case Shown::Browser:
        EXPECT_EQ(view.state.kind, BrowserState::Kind::Missing);
        EXPECT_TRUE(focused(view.address_input.read(a).focus_handle()));
        EXPECT_TRUE(window->bounds_of("browser-empty-missing").has_value());
        break;
      case Shown::Extensions:
        EXPECT_TRUE(focused(ws().extensions_page.source_input.read(a).focus_handle()));
        break;
    }
  }
}

}  // namespace
