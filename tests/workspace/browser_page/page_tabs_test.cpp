// The Browser and Extensions tabs of the tab strip, clicked as a user would: each click
// shows its page the way opening it does (the other page hidden, the browser started
// and revealed, the page's input focused), and a file tab hides both again.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/facts.h"
#include "editor/painted_texts.h"
#include "gui/scene.h"
#include "ui/widgets.h"
#include "workspace/browser_page/root.h"
#include "workspace/browser_page/state.h"
#include "workspace/browser_page/view.h"
#include "workspace/extensions_page/root.h"
#include "workspace/extensions_page/state.h"
#include "workspace/facts.h"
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
    workspace::browser_page::state(ws()).view.update(
        app->app(), [this](BrowserView& v, BrowserView::Cx&) {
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
  // The browser view as the page's events leave it.
  void page_is(std::string url, std::string title, bool loading) {
    workspace::browser_page::state(ws()).view.update(app->app(),
                                                     [&](BrowserView& v, BrowserView::Cx& cx) {
                                                       v.url = std::move(url);
                                                       v.title = std::move(title);
                                                       v.loading = loading;
                                                       cx.notify();
                                                     });
    app->run_until_parked();
    window->draw();
  }
  // The icons drawn inside the browser tab: whether each turns by itself.
  std::vector<bool> tab_icons_turning() {
    std::vector<bool> turning;
    const auto tab = window->bounds_of("browser-tab");
    if (!tab) return turning;
    for (const auto& p : window->window().scene().primitives)
      if (const auto* svg = std::get_if<gui::SvgPrim>(&p.kind);
          svg && tab->contains(svg->bounds.center()))
        turning.push_back(svg->turn.has_value());
    return turning;
  }

  std::shared_ptr<int> starts = std::make_shared<int>(0);
};

TEST_F(PageTabsTest, ClickingAPageTabShowsThatPageAsOpeningItDoes) {
  const workspace::Tab file = start_with_file();
  act([](auto& o, auto& w, auto& cx) {
    workspace::extensions_page::open_extensions_page(o, w, cx);
  });
  act([](auto& o, auto& w, auto& cx) { workspace::browser_page::open_browser_page(o, w, cx); });
  ASSERT_EQ(*starts, 1);
  ASSERT_EQ(workspace::browser_page::state(ws()).reveal_count, 1u);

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
    EXPECT_EQ(workspace::browser_page::state(ws()).shown, step.shown == Shown::Browser);
    EXPECT_EQ(workspace::extensions_page::state(ws()).shown, step.shown == Shown::Extensions);
    EXPECT_TRUE(workspace::browser_page::state(ws()).open);
    EXPECT_TRUE(workspace::extensions_page::state(ws()).open);
    EXPECT_EQ(*starts, step.starts);
    EXPECT_EQ(workspace::browser_page::state(ws()).reveal_count, step.reveals);
    const BrowserView& view = workspace::browser_page::state(ws()).view.read(a);
    switch (step.shown) {
      case Shown::File:
        EXPECT_TRUE(focused(editor::focus_handle_of(file.read(a))));
        EXPECT_TRUE(window->bounds_of("browser-page") == std::nullopt);
        break;
      case Shown::Browser:
        EXPECT_EQ(view.state.kind, BrowserState::Kind::Missing);
        EXPECT_TRUE(focused(view.address_input.read(a).focus_handle()));
        EXPECT_TRUE(window->bounds_of("browser-empty-missing").has_value());
        break;
      case Shown::Extensions:
        EXPECT_TRUE(
            focused(workspace::extensions_page::state(ws()).source_input.read(a).focus_handle()));
        break;
    }
  }
}

// The Browser tab reads the page's title once a page is open and turns a spinner in the
// globe's place while that page loads; the blank page is still "Browser" with its globe.
TEST_F(PageTabsTest, TheBrowserTabShowsThePageTitleAndASpinnerWhileThePageLoads) {
  start_with_file();
  act([](auto& o, auto& w, auto& cx) { workspace::browser_page::open_browser_page(o, w, cx); });
  window->draw();
  struct Case {
    std::string url;
    std::string title;
    bool loading;
    std::string shown;
    bool spinner;
  };
  const std::string page = "http://127.0.0.1:8000/index.html";
  const Case cases[] = {
      {"", "", false, "Browser", false},
      {"", "Left over", true, "Browser", false},
      {"about:blank", "Blank", true, "Browser", false},
      {page, "", true, "Browser", true},
      {page, "Local page", true, "Local page", true},
      {page, "Local page", false, "Local page", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url + " \"" + c.title + "\" loading " + std::to_string(c.loading));
    page_is(c.url, c.title, c.loading);
    const auto tab = window->bounds_of("browser-tab");
    ASSERT_TRUE(tab);
    const std::vector<std::string> texts = view_test::texts_inside(window->window(), *tab);
    EXPECT_EQ(texts, std::vector<std::string>{c.shown});
    // One icon before the title (the close button's is the other), turning only while
    // the page loads.
    const std::vector<bool> icons = tab_icons_turning();
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_EQ(icons[0], c.spinner);
    EXPECT_FALSE(icons[1]);
  }

  // A title longer than the tab is cut with "…" inside it.
  page_is(page, std::string(20, 'W') + " a very long page title that cannot fit", false);
  const auto tab = window->bounds_of("browser-tab");
  ASSERT_TRUE(tab);
  const auto texts = view_test::painted_texts(window->window());
  bool cut = false;
  for (const auto& t : texts)
    if (tab->contains(t.origin)) {
      EXPECT_TRUE(t.text.starts_with("WWWW")) << t.text;
      cut = t.text.ends_with("\u2026");
    }
  EXPECT_TRUE(cut);
}

}  // namespace
