// Where a picked element's source opens: a file of an open project at once; a file the
// page names outside every project, or one that may hold secrets, only once the user
// agreed to a question naming it, and the chat then sends it to the model only when
// attached on purpose. No browser runs: the located place is handed over as the locator
// would, and the model is the scripted server.
#include <gtest/gtest.h>

#include "ai/agent/run_harness.h"
#include "editor/facts.h"
#include "support/secret_files.h"
#include "ui/widgets.h"
#include "workspace/assistant/panel.h"
#include "workspace/assistant/root.h"
#include "workspace/assistant/send_harness.h"
#include "workspace/assistant/state.h"
#include "workspace/browser_page/page.h"
#include "workspace/facts.h"
#include "workspace/init.h"
#include "workspace/workspace_harness.h"

namespace {

using namespace workspace_test;

class RevealTest : public WorkspaceTest {
 protected:
  void SetUp() override {
    write("p/src/App.jsx", "one\ntwo\n");
    write("elsewhere/token.txt", "TOKEN=abc\n");
    start(dir / "p");
    ui::init_widgets(app->app());
    workspace::init(app->app());
    app->app().set_global(model.config());
    model.then(agent_test::text_reply("Seen."));
    act([](auto& o, auto&, auto& cx) { workspace::assistant::toggle_assistant(o, cx); });
  }
  void reveal(const fs::path& path) {
    act([&](auto& o, auto& w, auto& cx) {
      workspace::browser_page::reveal_location(o, w, browser::locate::ElementLocation{path, 2, 1},
                                               cx);
    });
    app->run_until_parked();
  }
  std::optional<fs::path> active_path() {
    auto tab = active_editor(ws());
    if (!tab) return std::nullopt;
    return editor::path_of(tab->read(app->app()));
  }
  // What the model read of a message sent from the panel.
  std::string sent(const std::string& text) {
    send_from_panel(app->app(), workspace::assistant::state(ws()).panel, text);
    return agent_test::conversation(model.bodies().back()).back().second;
  }
  // The paperclip: the user attaches the active editor on purpose.
  void attach() {
    app->run_until_parked();
    app->advance_clock(gui::milliseconds(400));
    window->draw();
    ASSERT_TRUE(window->click_element("attach-context"));
    app->run_until_parked();
  }

  agent_test::ScriptedModel model;
};

TEST_F(RevealTest, AFileOfAnOpenProjectOpensAtOnce) {
  reveal(dir / "p" / "src" / "App.jsx");
  EXPECT_TRUE(platform().prompts.empty());
  EXPECT_EQ(active_path(), dir / "p" / "src" / "App.jsx");
  EXPECT_TRUE(sent("Here?").starts_with("<context>\nActive file: src/App.jsx ("));
}

TEST_F(RevealTest, AFileOutsideEveryProjectOpensOnlyOnceTheUserAgreesAndIsNoAutomaticContext) {
  const fs::path outside = dir / "elsewhere" / "token.txt";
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
  EXPECT_EQ(sent("Here?"), "Here?");
  attach();
  EXPECT_NE(sent("And now?").find("TOKEN=abc"), std::string::npos);
}

// Through a link of the project (vendor -> ../elsewhere) the file is outside all the
// same, and once opened the chat knows it for the file the page chose, whichever form of
// its path either side holds.
TEST_F(RevealTest, AFileOutsideReachedThroughALinkOfTheProjectIsNoAutomaticContext) {
  fs::create_directory_symlink(dir / "elsewhere", dir / "p" / "vendor");
  reveal(dir / "p" / "vendor" / "token.txt");
  ASSERT_EQ(platform().prompts.size(), 1u);
  answer(1);
  EXPECT_EQ(active_path(), std::nullopt);

  reveal(dir / "p" / "vendor" / "token.txt");
  answer(0);
  ASSERT_TRUE(active_path());
  EXPECT_EQ(sent("Here?"), "Here?");
  attach();
  EXPECT_NE(sent("And now?").find("TOKEN=abc"), std::string::npos);
}

// A page may name any file of the project, such as a cloud key: it opens only once the
// user agreed to a question saying what it may hold, and the chat takes it only when
// attached.
TEST_F(RevealTest, AProjectFileThatMayHoldSecretsOpensOnlyOnceTheUserAgrees) {
  const test_support::SecretFile key = test_support::secret_files().front();
  ASSERT_EQ(key.path, "service-account.json");
  write("p/" + key.path, key.content);
  reveal(dir / "p" / key.path);
  ASSERT_EQ(platform().prompts.size(), 1u);
  gui::PromptRequest asked = answer(1);  // Cancel
  EXPECT_EQ(asked.message, "Open a file that may hold secrets?");
  EXPECT_NE(asked.detail.value_or("").find(key.path), std::string::npos);
  EXPECT_EQ(asked.buttons, (std::vector<std::string>{"Open", "Cancel"}));
  EXPECT_EQ(asked.default_button, std::optional<size_t>(1));
  EXPECT_EQ(active_path(), std::nullopt);

  reveal(dir / "p" / key.path);
  answer(0);
  EXPECT_EQ(active_path(), dir / "p" / key.path);
  EXPECT_EQ(sent("Here?"), "Here?");
  for (const ai::Json& body : model.bodies())
    EXPECT_EQ(body.dump().find(test_support::kSecretMark), std::string::npos);
}

}  // namespace
