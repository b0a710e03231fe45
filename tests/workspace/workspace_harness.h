// A workspace in temporary folders: its own config folder, home folder and working
// folder, project folders to fill, and root views built in fresh windows of a fresh
// test application ("a start of the program").
#pragma once

#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>

#include "actions/register.h"
#include "gui/test.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "workspace/orvane.h"

namespace workspace_test {

namespace fs = std::filesystem;
using Cx = gui::Context<workspace::Orvane>;

// Runs in another working folder and goes back afterwards.
class ScopedCwd {
 public:
  explicit ScopedCwd(const fs::path& to) : old_(fs::current_path()) { fs::current_path(to); }
  ~ScopedCwd() { fs::current_path(old_); }
  void move_to(const fs::path& to) { fs::current_path(to); }

 private:
  fs::path old_;
};

class WorkspaceTest : public ::testing::Test {
 protected:
  WorkspaceTest() : cwd(dir.path()) {
    actions::register_all();
    fs::create_directories(config());
    fs::create_directories(dir / "home");
    env.set("XDG_CONFIG_HOME", (dir / "config").string());
    env.set("HOME", (dir / "home").string());
    // The rest of the user's folders (extensions, the browser profile, the crash log) are
    // the test's own too, where the home folder keeps them.
    env.set("XDG_DATA_HOME", (dir / "home" / ".local" / "share").string());
    env.set("XDG_STATE_HOME", (dir / "home" / ".local" / "state").string());
    env.set("XDG_CACHE_HOME", (dir / "home" / ".cache").string());
    cwd.move_to(dir / "home");
  }

  fs::path config() const { return dir / "config" / "orvane-ide"; }
  fs::path write(const fs::path& rel, const std::string& text) {
    fs::path p = dir / rel.string();
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  std::string read(const fs::path& p) const {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void write_projects(const std::string& text) { std::ofstream(config() / "projects.txt") << text; }

  // A new start: a fresh application with one window showing a new root view.
  void start(std::optional<fs::path> arg = std::nullopt) {
    window.reset();
    root = {};
    app = std::make_unique<gui::test::TestApp>();
    window = std::make_unique<gui::test::TestWindow>(app->open_window(
        [&](gui::Window& w, gui::App& a) {
          root = a.create<workspace::Orvane>([&](Cx& cx) { return workspace::Orvane(arg, w, cx); });
          return gui::AnyView(root);
        },
        {1200, 800}));
  }
  const workspace::Orvane& ws() const { return root.read(app->app()); }
  void act(const std::function<void(workspace::Orvane&, gui::Window&, Cx&)>& fn) {
    root.update(app->app(), [&](workspace::Orvane& o, Cx& cx) { fn(o, window->window(), cx); });
    app->run_until_parked();
  }
  // Runs the UI queue until `done` holds, waiting for a server's answers; at most 20 s.
  bool run_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      app->run_until_parked();
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      app->app().foreground().wait_for_work(deadline);
    }
  }
  std::optional<workspace::Tab> open(const fs::path& path) {
    std::optional<workspace::Tab> tab;
    act([&](auto& o, auto& w, auto& cx) { tab = o.open_path(path, w, cx); });
    return tab;
  }
  // Types into an editor, which makes it modified.
  void type_into(const workspace::Tab& tab, const std::string& text) {
    tab.update(app->app(), [&](editor::Editor& e, gui::Context<editor::Editor>& cx) {
      e.insert_text(text, editor::EditKind::Typing, cx);
    });
  }
  gui::test::TestPlatform& platform() { return app->platform(); }
  // Answers the oldest open question with button `index`.
  gui::PromptRequest answer(size_t index) {
    auto& prompts = platform().prompts;
    EXPECT_FALSE(prompts.empty());
    if (prompts.empty()) return {};
    gui::PromptRequest request = prompts.front().request;
    prompts.front().answer.send(index);
    prompts.pop_front();
    app->run_until_parked();
    return request;
  }
  std::vector<std::string> tab_names(const workspace::Project& p) const {
    std::vector<std::string> names;
    for (const auto& t : p.tabs) names.push_back(t.read(app->app()).path->filename().string());
    return names;
  }

  test_support::TempDir dir;
  test_support::ScopedEnv env;
  ScopedCwd cwd;
  std::unique_ptr<gui::test::TestApp> app;
  std::unique_ptr<gui::test::TestWindow> window;
  gui::Entity<workspace::Orvane> root;
};

}  // namespace workspace_test
