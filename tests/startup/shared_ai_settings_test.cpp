// Two real programs of one account, each in a window of its own, both with the
// assistant's settings open since their start: each choice one makes goes into ai.json
// on top of what the other wrote, so neither undoes the other's access choice or key.
#include <sys/inotify.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ai/config.h"
#include "platform/process.h"
#include "support/real_program.h"
#include "support/temp_dir.h"
#include "support/virtual_display.h"

namespace fs = std::filesystem;
using test_support::kProgram;
using test_support::on_path;
using test_support::program_env;
using test_support::start_display;
using test_support::VirtualDisplay;
using test_support::written;
using test_support::xdotool;

namespace {

// One program on a display of its own.
struct Window {
  std::unique_ptr<VirtualDisplay> screen;
  platform::Child program;
};

// Waits up to a minute for ai.json in `config` (watched by `watch`) to satisfy `holds`.
bool ai_json_comes_to(int watch, const fs::path& config,
                      const std::function<bool(const ai::AiConfig&)>& holds) {
  for (;;) {
    Result<ai::AiConfig> now = ai::parse_config(test_support::read_all(config / "ai.json"));
    if (now.ok() && holds(*now)) return true;
    pollfd ready{watch, POLLIN, 0};
    if (::poll(&ready, 1, 60'000) != 1) return false;
    alignas(inotify_event) char events[4096];
    if (::read(watch, events, sizeof events) <= 0) return false;
  }
}

// Clicks at (x, y) of the window's display, then gives the program a moment to draw.
bool click(const Window& w, int x, int y) {
  return xdotool(*w.screen,
                 {"mousemove", std::to_string(x), std::to_string(y), "click", "1", "sleep", "1"});
}

}  // namespace

TEST(SharedAiSettings, TwoProgramsKeepEachOthersAccessChoiceAndKey) {
  if (!on_path("xvfb-run") || !on_path("xdotool")) GTEST_SKIP() << "needs xvfb-run and xdotool";
  test_support::TempDir dir;
  const fs::path config = dir / "config" / "orvane-ide";
  fs::create_directories(config);
  fs::create_directories(dir / "project");
  test_support::write_all(config / "ai.json",
                          R"({"api_key": "sk-start", "access": "full", "note": "mine"})");
  const int watch = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, config.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO), 0);

  // One after the other, so that each session write waited for is the new one's own.
  Window windows[2];
  for (Window& w : windows) {
    w.screen = start_display();
    ASSERT_TRUE(w.screen);
    platform::SpawnOptions options;
    options.argv = {kProgram.string(), (dir / "project").string()};
    options.env = program_env(dir, w.screen.get());
    options.cwd = dir / "project";
    options.discard_output = true;
    fs::remove(config / "session.json");
    auto program = platform::spawn(options);
    ASSERT_TRUE(program.ok()) << program.message();
    w.program = std::move(program).value();
    ASSERT_TRUE(written(watch, config, "session.json"));
    // The assistant, then its settings, at their places on a 1280 × 800 screen; the
    // session says the assistant is open.
    fs::remove(config / "session.json");
    ASSERT_TRUE(xdotool(*w.screen, {"mousemove", "600", "400", "key", "ctrl+l", "sleep", "1"}));
    ASSERT_TRUE(click(w, 1260, 53));
    ASSERT_TRUE(written(watch, config, "session.json"));
  }
  Window& a = windows[0];
  Window& b = windows[1];

  // A asks first; B, which still shows full access, then chooses low thinking.
  ASSERT_TRUE(click(a, 934, 607));
  ASSERT_TRUE(ai_json_comes_to(
      watch, config, [](const ai::AiConfig& c) { return c.access == ai::ToolAccess::Ask; }));
  ASSERT_TRUE(click(b, 1096, 503));
  ASSERT_TRUE(ai_json_comes_to(
      watch, config, [](const ai::AiConfig& c) { return c.thinking == ai::ThinkingLevel::Low; }));
  EXPECT_EQ(ai::parse_config(test_support::read_all(config / "ai.json")).value().access,
            ai::ToolAccess::Ask)
      << "B put full access back";

  // A saves a key; B, which still shows the first one, then chooses the local server.
  ASSERT_TRUE(click(a, 1080, 298));
  ASSERT_TRUE(xdotool(*a.screen, {"type", "--delay", "30", "sk-from-a"}));
  ASSERT_TRUE(click(a, 938, 335));
  ASSERT_TRUE(ai_json_comes_to(watch, config,
                               [](const ai::AiConfig& c) { return c.api_key == "sk-from-a"; }));
  ASSERT_TRUE(click(b, 1024, 230));
  ASSERT_TRUE(ai_json_comes_to(
      watch, config, [](const ai::AiConfig& c) { return c.provider == ai::Provider::Local; }));
  ::close(watch);

  for (Window& w : windows) {
    EXPECT_TRUE(xdotool(*w.screen, {"key", "ctrl+q"}));
    const auto status = w.program.wait_for(std::chrono::seconds(60));
    if (!status) w.program.kill_group();
    EXPECT_TRUE(status && status->success());
  }
  const std::string text = test_support::read_all(config / "ai.json");
  Result<ai::AiConfig> last = ai::parse_config(text);
  ASSERT_TRUE(last.ok()) << text;
  EXPECT_EQ(last->access, ai::ToolAccess::Ask) << text;
  EXPECT_EQ(last->thinking, ai::ThinkingLevel::Low) << text;
  EXPECT_EQ(last->api_key, "sk-from-a") << text;
  EXPECT_EQ(last->provider, ai::Provider::Local) << text;
  EXPECT_NE(text.find("\"note\": \"mine\""), std::string::npos) << text;
}
