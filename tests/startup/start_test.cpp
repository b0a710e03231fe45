/*
 * Exercises program start against a fake platform that records opened windows, prompts, activation
 * and quitting instead of touching a real desktop. A fixture points the configuration folder at a
 * temporary directory, so a test writes its JSON files first and then calls startup::start, which
 * reads them. Most tests inspect the recorded window options or the returned window, or send it
 * keys and look at quit_called. The window geometry without a display and the root view's handling
 * of its path are checked without going through start.
 */
#include "startup/start.h"

#include <gtest/gtest.h>

#include <fstream>

#include "actions/app_commands.h"
#include "actions/orvane_commands.h"
#include "actions/register.h"
#include "ai/config.h"
#include "gui/test.h"
#include "settings/settings.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "workspace/orvane.h"

namespace {

class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    actions::register_all();
    // Must precede startup::start, which looks for its files under this variable; otherwise the
    // tests would depend on the real user's configuration.
    env.set("XDG_CONFIG_HOME", config.path().string());
  }
  // The current settings outlive a single test, so defaults are put back to keep a theme loaded
  // here from leaking into the next one.
  void TearDown() override { settings::replace_current(settings::Settings{}); }
  // Replaces any earlier file, since ofstream truncates. The temporary stream closes at the end of
  // its statement, so the text is on disk before the caller goes on to start.
  void write_settings(const std::string& json) {
    std::filesystem::create_directories(config / "orvane-ide");
    std::ofstream(config / "orvane-ide" / "settings.json") << json;
  }
  // Members are destroyed in reverse order: the app goes first, while the environment override and
  // the directory still exist.
  test_support::TempDir config;
  test_support::ScopedEnv env;
  gui::test::TestApp t;
};

TEST_F(Startup, LoadsTheSettingsAndOpensTheWindowWithTheirBackground) {
  struct Case {
    const char* json;
    gui::WindowBackgroundAppearance expected;
  };
  // The second case has no "blur" key and still expects blur, so a missing key counts as on; only
  // an explicit false gives plain transparency.
  const Case cases[] = {
      {"{}", gui::WindowBackgroundAppearance::Opaque},
      {R"({"theme": "transparent"})", gui::WindowBackgroundAppearance::Blurred},
      {R"({"theme": "transparent", "blur": false})", gui::WindowBackgroundAppearance::Transparent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    write_settings(c.json);
    // A fresh app for each case, so that opened.at(0) is this case's window and not one left by
    // the case before.
    gui::test::TestApp app;
    auto w = startup::start(app.app(), std::nullopt);
    ASSERT_TRUE(w.ok());
    // Checks both ends: the options handed to the platform, then what the live window reports.
    EXPECT_EQ(app.platform().opened.at(0).background, c.expected);
    EXPECT_EQ((*w)->background_appearance(), c.expected);
  }
}

TEST_F(Startup, PublishesTheAiSettingsApplicationWide) {
  std::filesystem::create_directories(config / "orvane-ide");
  std::ofstream(config / "orvane-ide" / "ai.json") << R"({"api_key": "sk-from-file"})";
  auto w = startup::start(t.app(), std::nullopt);
  ASSERT_TRUE(w.ok());
  EXPECT_EQ(ai::AiConfig::current(t.app()).api_key, "sk-from-file");
}

TEST_F(Startup, OpensTheOneWindowCentredWithItsTitleAndMenus) {
  auto w = startup::start(t.app(), std::filesystem::path("/tmp/project"));
  ASSERT_TRUE(w.ok());
  ASSERT_EQ(t.platform().opened.size(), 1u);
  const auto& o = t.platform().opened[0];
  EXPECT_EQ(o.bounds, (gui::Bounds{{204, 105}, {1512, 870}}));
  EXPECT_EQ(o.min_size, (gui::Size{900, 560}));
  EXPECT_EQ(o.title, "orvane");
  EXPECT_EQ(o.app_id, "orvane");
  EXPECT_EQ((*w)->title(), "Orvane");
  EXPECT_TRUE(t.platform().activated);
  auto menus = t.app().menus();
  ASSERT_EQ(menus.size(), 3u);
  EXPECT_EQ(menus[0].name, "orvane");
  EXPECT_EQ(menus[0].items[0].label, "Settings…");
  EXPECT_TRUE(menus[0].items[1].is_separator());
  EXPECT_TRUE(menus[0].items[2].action->equals(app::Quit()));
  EXPECT_EQ(menus[1].items.size(), 5u);
  EXPECT_EQ(menus[1].items[1].label, "Open Folder…");
  EXPECT_EQ(menus[2].items.size(), 11u);
  EXPECT_TRUE(menus[2].items[10].action->equals(orvane::ToggleFullScreen()));
}

TEST_F(Startup, WithoutADisplayTheWindowSitsAtTheOrigin) {
  // With no display there is nothing to centre in, so the origin falls back to zero.
  auto o = startup::main_window_options(std::nullopt, gui::WindowBackgroundAppearance::Blurred);
  EXPECT_EQ(o.bounds->origin, (gui::Point{0, 0}));
  EXPECT_EQ(o.background, gui::WindowBackgroundAppearance::Blurred);
}

TEST_F(Startup, TheFirstWindowFitsInsideTheScreensAvailableArea) {
  struct Case {
    gui::Bounds display;
    gui::Bounds window;
  };
  // Where the window fits, it is centred in the area: (1920 - 1512) / 2 = 204 and (1080 - 870) / 2
  // = 105. An area's own origin is added, so the fourth case gives y = 27 + (873 - 870) / 2 =
  // 28.5.
  const Case cases[] = {
      {{{0, 0}, {1920, 1080}}, {{204, 105}, {1512, 870}}},
      // A small screen: the window takes the whole available area rather than spill.
      {{{0, 0}, {1280, 720}}, {{0, 0}, {1280, 720}}},
      // A panel at the top and one on the left leave an area off the origin.
      {{{64, 27}, {1216, 693}}, {{64, 27}, {1216, 693}}},
      {{{0, 27}, {1600, 873}}, {{44, 28.5f}, {1512, 870}}},
      // A screen below the minimum: the window still fits.
      {{{0, 0}, {800, 500}}, {{0, 0}, {800, 500}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.display.size.width) + "x" +
                 std::to_string(c.display.size.height));
    gui::test::TestApp app;
    // Set before start, because the bounds are worked out when the window opens.
    app.platform().display = c.display;
    auto w = startup::start(app.app(), std::nullopt);
    ASSERT_TRUE(w.ok());
    ASSERT_EQ(app.platform().opened.size(), 1u);
    const auto& o = app.platform().opened[0];
    EXPECT_EQ(o.bounds, c.window);
    // The usual minimum of 900 by 560 has to shrink with the window, or the 800 by 500 screen
    // would get a minimum larger than its window.
    EXPECT_LE(o.min_size.width, o.bounds->size.width);
    EXPECT_LE(o.min_size.height, o.bounds->size.height);
  }
}

TEST_F(Startup, CtrlQQuitsUnlessATerminalHasTheFocus) {
  auto w = startup::start(t.app(), std::nullopt);
  ASSERT_TRUE(w.ok());
  gui::test::TestWindow tw(t, **w);
  tw.draw();
  tw.simulate_keystrokes("ctrl-q");
  EXPECT_TRUE(t.platform().quit_called);
}

TEST_F(Startup, TheTerminalsNoOpChordKeepsCtrlQForTheShell) {
  auto w = startup::start(t.app(), std::nullopt);
  ASSERT_TRUE(w.ok());
  // A terminal-like element inside the root takes the focus.
  auto& tree = (*w)->next_tree();
  // The dispatch tree is built by hand rather than by a draw: a Workspace node with a focused
  // Terminal node inside it. Ctrl+Q must then stop at the inner context although the outer one is
  // still on the path.
  gui::FocusHandle term = gui::FocusHandle::create();
  tree.set_key_context(gui::KeyContext::parse("Workspace"));
  tree.push_node();
  tree.set_key_context(gui::KeyContext::parse("Terminal"));
  tree.set_focus(term.id());
  (*w)->commit_dispatch_tree();
  term.focus(**w);
  auto k = gui::Keystroke::parse("ctrl-q");
  (*w)->dispatch_key_down({*k, false});
  // Has to be checked before the action below, which sets the same flag.
  EXPECT_FALSE(t.platform().quit_called);
  // The menu item dispatches the same action and quits.
  (*w)->dispatch_action_now(app::Quit());
  EXPECT_TRUE(t.platform().quit_called);
}

TEST_F(Startup, TheRootViewFillsTheWindowInTheDarkBase) {
  auto w = startup::start(t.app(), std::filesystem::path("/some/file.rs"));
  ASSERT_TRUE(w.ok());
  gui::test::TestWindow tw(t, **w);
  tw.draw();
  // Fills the content from corner to corner: the origin is the window's own, not its place on the
  // screen.
  EXPECT_EQ(tw.bounds_of("workspace"), (gui::Bounds{{0, 0}, {1512, 870}}));
  // A corner of the editor surface, where nothing else paints.
  EXPECT_EQ(tw.pixel({1400, 700}) & 0xffffff, 0x181918u);
}

TEST_F(Startup, TheRootViewKeepsTheFirstArgument) {
  // Built directly, without start, so that the root entity is at hand to be read.
  gui::Window window(t.app(), t.app().next_window_id());
  auto root = t.app().create<workspace::Orvane>([&](gui::Context<workspace::Orvane>& cx) {
    return workspace::Orvane(std::filesystem::path("/some/file.rs"), window, cx);
  });
  EXPECT_EQ(workspace::initial_path(root.read(t.app())), std::filesystem::path("/some/file.rs"));
  // A path that does not exist opens nothing; the workspace itself takes the focus.
  EXPECT_FALSE(workspace::active_editor(root.read(t.app())));
  EXPECT_TRUE(workspace::focus_handle(root.read(t.app())).is_focused(window));
}

TEST_F(Startup, CtrlQAsksAboutUnsavedEditorsFirst) {
  test_support::TempDir project;
  const auto file = project / "main.cpp";
  std::ofstream(file) << "int x;\n";
  auto w = startup::start(t.app(), file);
  ASSERT_TRUE(w.ok());
  gui::test::TestWindow tw(t, **w);
  tw.draw();
  // One typed character makes the editor unsaved, which is what turns the next Ctrl+Q into a
  // question.
  tw.simulate_input("y");
  tw.simulate_keystrokes("ctrl-q");
  t.run_until_parked();
  // A reference to the platform's live queue, so prompts raised later show up here too.
  auto& prompts = t.platform().prompts;
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts.front().request.message,
            "Save changes to \u201cmain.cpp\u201d before closing?");
  EXPECT_EQ(prompts.front().request.buttons,
            (std::vector<std::string>{"Save All", "Don't Save", "Cancel"}));
  // Answers are indexes into the buttons above: 2 is Cancel, which must leave the program running.
  prompts.front().answer.send(2);
  // Removing the answered prompt lets the later size check count only the second question.
  prompts.pop_front();
  t.run_until_parked();
  EXPECT_FALSE(t.platform().quit_called);
  tw.simulate_keystrokes("ctrl-q");
  t.run_until_parked();
  ASSERT_EQ(prompts.size(), 1u);
  // 1 is Don't Save: the program quits and the typed "y" is dropped, so the file must still hold
  // its first text.
  prompts.front().answer.send(1);
  prompts.pop_front();
  t.run_until_parked();
  EXPECT_TRUE(t.platform().quit_called);
  std::ifstream in(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "int x;\n");
}

}  // namespace
