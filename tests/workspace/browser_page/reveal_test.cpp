// Where a picked element's source opens: a file of an open project at once; a file the
// page names outside every project only once the user agreed to a question naming it,
// and the chat then takes it as context only when attached on purpose. No browser runs:
// the located place is handed over as the locator would.
#include <gtest/gtest.h>

#include "editor/facts.h"
#include "ui/widgets.h"
#include "workspace/assistant/panel.h"
#include "workspace/browser_page/page.h"
#include "workspace/init.h"
#include "workspace/orvane.h"
#include "workspace/workspace_harness.h"

namespace {

using namespace workspace_test;
using workspace::assistant::AssistantPanel;

class RevealTest : public WorkspaceTest {
 protected:
  void SetUp() override {
    write("p/src/App.jsx", "one\ntwo\n");
    write("elsewhere/token.txt", "TOKEN=abc\n");
    start(dir / "p");
    ui::init_widgets(app->app());
    workspace::init(app->app());
  }
  void reveal(const fs::path& path) {
    act([&](auto& o, auto& w, auto& cx) {
      workspace::browser_page::reveal_location(o, w, browser::locate::ElementLocation{path, 2, 1},
                                               cx);
    });
    app->run_until_parked();
  }
  std::optional<fs::path> active_path() {
    auto tab = ws().active_editor();
    if (!tab) return std::nullopt;
    return editor::path_of(tab->read(app->app()));
  }
  const AssistantPanel& panel() { return ws().assistant.read(app->app()); }
};

TEST_F(RevealTest, AFileOfAnOpenProjectOpensAtOnce) {
  reveal(dir / "p" / "src" / "App.jsx");
  EXPECT_TRUE(platform().prompts.empty());
  EXPECT_EQ(active_path(), dir / "p" / "src" / "App.jsx");
  EXPECT_TRUE(panel().attaches_context("src/App.jsx"));
}

TEST_F(RevealTest, AFileOutsideEveryProjectOpensOnlyOnceTheUserAgreesAndIsNoAutomaticContext) {
  const fs::path outside = dir / "elsewhere" / "token.txt";
  // Through a link of the project it is outside all the same.
  fs::create_directory_symlink(dir / "elsewhere", dir / "p" / "linked");
  reveal(dir / "p" / "linked" / "token.txt");
  ASSERT_EQ(platform().prompts.size(), 1u);
  answer(1);
  EXPECT_EQ(active_path(), std::nullopt);

  reveal(outside);
  ASSERT_EQ(platform().prompts.size(), 1u);
  gui::PromptRequest asked = answer(1);  // Cancel
  EXPECT_NE(asked.detail.value_or("").find(outside.string()), std::string::npos);
  EXPECT_EQ(asked.buttons, (std::vector<std::string>{"Open", "Cancel"}));
  EXPECT_EQ(asked.default_button, std::optional<size_t>(1));
  EXPECT_EQ(active_path(), std::nullopt);

  reveal(outside);
  answer(0);
  EXPECT_EQ(active_path(), outside);
  EXPECT_FALSE(panel().attaches_context(outside.string()));
  act([&](auto& o, auto&, auto& cx) {
    o.assistant.update(cx.app(),
                       [&](AssistantPanel& p, auto&) { p.toggle_context(outside.string()); });
  });
  EXPECT_TRUE(panel().attaches_context(outside.string()));
}

}  // namespace
