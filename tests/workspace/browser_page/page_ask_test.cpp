// The browser page's ask bar, driven through the window: a request typed and sent with
// Enter reaches the assistant as the text the user typed plus the page's address and
// title, empties the bar and reloads the page once the run has ended ("Done" shows for
// a while); blank text sends nothing; a request the assistant refuses opens the panel
// unless a run is why; the send button stops a running request without a reload; Escape
// hands the keys to the page. No browser runs: the page's address is set as it would be.
#include <gtest/gtest.h>

#include "ui/widgets.h"
#include "workspace/assistant/panel.h"
#include "workspace/assistant/state.h"
#include "workspace/browser_page/root.h"
#include "workspace/browser_page/state.h"
#include "workspace/browser_page/view.h"
#include "workspace/facts.h"
#include "workspace/init.h"
#include "workspace/workspace_harness.h"

namespace {

using namespace workspace_test;
using workspace::assistant::AssistantPanel;
using workspace::assistant::Chat;
using workspace::browser_page::BrowserState;
using workspace::browser_page::BrowserView;

class PageAskTest : public WorkspaceTest {
 protected:
  void SetUp() override {
    env.set("XDG_DATA_HOME", (dir / "data").string());
    write("p/index.html", "<button>hi</button>\n");
    start(dir / "p");
    ui::init_widgets(app->app());
    workspace::init(app->app());
    ai::AiConfig config;
    config.provider = ai::Provider::Local;
    config.local_url = "http://127.0.0.1:9/v1";
    config.local_model = "m1";
    app->app().set_global(config);
    act([this](auto& o, auto&, auto& cx) {
      workspace::assistant::state(o).panel.update(cx.app(), [this](AssistantPanel& p, auto&) {
        p.run_starter = [this](ai::agent::RunInputs, gui::App&) {
          ++runs;
          return gui::Task<>();
        };
      });
      workspace::browser_page::state(o).view.update(cx.app(), [](BrowserView& v, auto&) {
        v.starter = [] {
          return workspace::browser_page::StartResult{{}, {BrowserState::Kind::Missing, {}}};
        };
      });
    });
    act([](auto& o, auto& w, auto& cx) { workspace::browser_page::open_browser_page(o, w, cx); });
    draw();
  }

  void draw() {
    app->run_until_parked();
    window->draw();
  }
  void show_page(const std::string& url, const std::string& title) {
    act([&](auto& o, auto&, auto& cx) {
      workspace::browser_page::state(o).view.update(cx.app(), [&](BrowserView& v, auto&) {
        v.url = url;
        v.title = title;
      });
    });
  }
  // Clicks into the bar and types, as a user would.
  void type_in_bar(std::string_view text) {
    const gui::Bounds bar = window->bounds_of("browser-prompt").value_or(gui::Bounds{});
    ASSERT_GT(bar.size.width, 0);
    window->simulate_click({bar.left() + bar.size.width / 2, bar.top() + bar.size.height / 2});
    app->run_until_parked();
    window->simulate_input(text);
    draw();
  }
  void keys(std::string_view k) {
    window->simulate_keystrokes(k);
    draw();
  }
  std::string bar_text() const {
    return workspace::browser_page::state(ws()).page_ask_input.read(app->app()).text().str();
  }
  const AssistantPanel& panel() const {
    return workspace::assistant::state(ws()).panel.read(app->app());
  }
  const Chat* chat() const {
    return panel().active_chat ? panel().find_chat(*panel().active_chat) : nullptr;
  }
  // The last message the model would read.
  std::string sent_to_model() const {
    const auto& m = chat()->history.back();
    const auto* user = std::get_if<ai::client::Message::User>(&m.kind);
    return user ? user->text : std::string();
  }
  void end_run() {
    const auto id = *panel().active_chat;
    act([id](auto& o, auto&, auto& cx) {
      workspace::assistant::state(o).panel.update(
          cx.app(), [id](AssistantPanel& p, auto& pcx) { p.finish_reply(id, pcx); });
    });
    draw();
  }
  bool shown(const char* id) { return window->bounds_of(id).has_value(); }

  int runs = 0;
};

TEST_F(PageAskTest, SendsTheRequestWithThePageAndReloadsOnceTheRunHasEnded) {
  show_page("http://127.0.0.1:5173/shop", "Shop");
  type_in_bar("   ");
  keys("enter");
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(bar_text(), "   ");  // spaces alone are left as they are
  EXPECT_FALSE(workspace::assistant_open(ws()));

  keys("ctrl-a");
  window->simulate_input("  make the button blue ");
  keys("enter");
  ASSERT_EQ(runs, 1);
  ASSERT_TRUE(chat());
  const auto* user =
      std::get_if<workspace::assistant::ChatEntry::User>(&chat()->entries.front().kind);
  ASSERT_TRUE(user);
  EXPECT_EQ(user->text, "make the button blue");  // the chat shows what was typed
  const std::string model = sent_to_model();
  // The page's block comes first, the typed text last.
  EXPECT_TRUE(model.starts_with("<context>\nSent from orvane's built-in browser")) << model;
  EXPECT_TRUE(model.ends_with("\n\nmake the button blue")) << model;
  EXPECT_EQ(user->chips.front(), "127.0.0.1:5173/shop");
  EXPECT_NE(model.find("http://127.0.0.1:5173/shop (\"Shop\")"), std::string::npos);
  EXPECT_EQ(bar_text(), "");
  EXPECT_TRUE(workspace::browser_page::state(ws()).page_reload_pending);
  EXPECT_FALSE(workspace::browser_page::state(ws()).page_reloaded_at);
  EXPECT_TRUE(chat()->running());

  end_run();
  EXPECT_FALSE(workspace::browser_page::state(ws()).page_reload_pending);
  ASSERT_TRUE(workspace::browser_page::state(ws()).page_reloaded_at);
  const gui::Instant reloaded = *workspace::browser_page::state(ws()).page_reloaded_at;
  EXPECT_TRUE(shown("browser-ask-done"));
  // Later frames do not reload again, and "Done" goes after 2.53 s.
  app->advance_clock(gui::milliseconds(2600));
  draw();
  EXPECT_EQ(*workspace::browser_page::state(ws()).page_reloaded_at, reloaded);
  EXPECT_FALSE(shown("browser-ask-done"));
}

TEST_F(PageAskTest, ABlankPageSendsNoContext) {
  for (const char* url : {"", "about:blank"}) {
    SCOPED_TRACE(url);
    show_page(url, "ignored");
    type_in_bar("add a footer");
    keys("enter");
    ASSERT_TRUE(chat());
    EXPECT_EQ(sent_to_model(), "add a footer");
    end_run();
  }
  EXPECT_EQ(runs, 2);
}

TEST_F(PageAskTest, TheSendButtonStopsARunningRequestWithoutAReload) {
  show_page("http://127.0.0.1:5173/", "Home");
  type_in_bar("first");
  keys("enter");
  ASSERT_EQ(runs, 1);
  // While it runs, Enter is refused: the text stays and nothing else opens.
  window->simulate_input("second");
  keys("enter");
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(bar_text(), "second");
  EXPECT_FALSE(workspace::assistant_open(ws()));
  ASSERT_TRUE(window->click_element("browser-ask-send"));
  draw();
  EXPECT_FALSE(chat()->running());
  EXPECT_FALSE(workspace::browser_page::state(ws()).page_reload_pending);
  EXPECT_FALSE(workspace::browser_page::state(ws()).page_reloaded_at);
  EXPECT_FALSE(shown("browser-ask-done"));
  EXPECT_EQ(runs, 1);
}

TEST_F(PageAskTest, ARefusedRequestOpensTheAssistantSoTheUserSeesWhy) {
  ai::AiConfig unset;
  unset.provider = ai::Provider::Local;
  unset.local_url = "";
  app->app().set_global(unset);
  show_page("http://127.0.0.1:5173/", "Home");
  type_in_bar("make it red");
  keys("enter");
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(workspace::assistant_open(ws()));
  EXPECT_EQ(bar_text(), "make it red");
  EXPECT_FALSE(workspace::browser_page::state(ws()).page_reload_pending);
}

TEST_F(PageAskTest, EscapeHandsTheKeysToThePage) {
  type_in_bar("x");
  keys("escape");
  const BrowserView& v = workspace::browser_page::state(ws()).view.read(app->app());
  EXPECT_TRUE(v.focus_handle.is_focused(window->window()));
  EXPECT_EQ(bar_text(), "x");
}

}  // namespace
