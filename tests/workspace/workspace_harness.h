// A workspace in temporary folders: its own config folder, home folder and working
// folder, project folders to fill, and root views built in fresh windows of a fresh
// test application ("a start of the program"). The root is only declared here: a test
// that drives the window (keys, clicks, the scene, files) needs no more, one that reads
// the root through "workspace/facts.h" includes that, and a test that reads or changes
// the root's own members includes "workspace/orvane.h" itself.
#pragma once

#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "actions/register.h"
#include "gui/entity.h"
#include "gui/test.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace editor {
class Editor;
}  // namespace editor
namespace workspace {
class Orvane;
class Project;
}  // namespace workspace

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
    load_own_settings();
  }
  ~WorkspaceTest() override { restore_settings(); }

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
  void start(std::optional<fs::path> arg = std::nullopt);
  // Whether `start` gives the application the icons' pictures, before its first frame.
  bool with_icons = false;
  // The size `start` opens the window at, in window pixels: its first frame has it.
  gui::Size window_size{1200, 800};
  // A window showing a new root view, opened in the application there is.
  void open_root(std::optional<fs::path> arg);
  const workspace::Orvane& ws() const;
  void act(const std::function<void(workspace::Orvane&, gui::Window&, Cx&)>& fn);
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
  // An editor tab (a `workspace::Tab`) opened through the root, as a click on a file does.
  std::optional<gui::Entity<editor::Editor>> open(const fs::path& path);
  // Types into an editor, which makes it modified.
  void type_into(const gui::Entity<editor::Editor>& tab, const std::string& text);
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
  std::vector<std::string> tab_names(const workspace::Project& p) const;

  // The settings store is the process's: each test starts from its own config folder's
  // settings, as a start of the program does, and leaves the store as it found it, so
  // that a setting a test changed (or its window read back from settings.json) does not
  // reach the tests after it.
  void load_own_settings();
  std::function<void()> restore_settings;

  test_support::TempDir dir;
  test_support::ScopedEnv env;
  ScopedCwd cwd;
  std::unique_ptr<gui::test::TestApp> app;
  std::unique_ptr<gui::test::TestWindow> window;
  gui::Entity<workspace::Orvane> root;
};

}  // namespace workspace_test
