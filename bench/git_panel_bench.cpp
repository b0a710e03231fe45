// The git panel in the side panel with 2,000 changed files (real git, modified files
// in 40 folders): the frame after a keystroke in the commit box, which rebuilds the whole
// panel, and the frame of a wheel scroll through the change list. Only the rows in view
// are built either way.
#include <benchmark/benchmark.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gui/test.h"
#include "platform/process.h"
#include "private_config.h"
#include "repaint.h"
#include "ui/assets.h"
#include "window_fixture.h"
#include "workspace/facts.h"
#include "workspace/git_panel/panel_state.h"
#include "workspace/git_panel/root.h"
#include "workspace/git_refresh.h"
#include "workspace/side_panel.h"
#include "workspace/side_view.h"

namespace {

namespace fs = std::filesystem;
using Cx = gui::Context<workspace::Orvane>;

// 2,000 files in 40 folders, each holding its number and then `extra`.
void write_files(const fs::path& project, const std::string& extra) {
  // File 41 goes to folder_1 and file 1999 to folder_39, so each folder ends up with 50 files.
  for (int i = 0; i < 2000; ++i) {
    const fs::path file =
        project / ("folder_" + std::to_string(i % 40)) / ("file_" + std::to_string(i) + ".cpp");
    fs::create_directories(file.parent_path());
    // Opening the stream truncates the file, so a second call with another `extra` rewrites the
    // same paths instead of adding new ones.
    std::ofstream(file) << "int v" << i << ";\n" << extra;
  }
}

// The result of the command is dropped, so a failure stops nothing here; the benchmarks compare
// the number of changed files with 2000 before they measure.
void git(const fs::path& folder, std::vector<std::string> args) {
  platform::SpawnOptions o;
  o.argv = {"git", "-C", folder.string()};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  (void)platform::run(o);
}

// Builds a committed repository, changes every file in it and opens the app's window on it. The
// folder name depends only on the process id, so one window must be gone before the next is built
// in the same process.
struct GitPanelWindow {
  fs::path base = fs::temp_directory_path() / ("orvane-bench-git-" + std::to_string(::getpid()));
  std::unique_ptr<gui::test::TestApp> t;
  std::unique_ptr<gui::test::TestWindow> w;
  gui::Entity<workspace::Orvane> root;
  QImage target{1512, 870, QImage::Format_ARGB32_Premultiplied};

  GitPanelWindow() {
    // A static local, because the benchmark function runs several times in one process and this
    // setup is wanted once.
    static const bool signals = (platform::init_process_signals(), true);
    (void)signals;
    bench::private_config(base);
    const fs::path project = base / "project";
    write_files(project, "");
    git(project, {"init", "-q", "-b", "main"});
    git(project, {"add", "-A"});
    // The identity is given for this one command, so the commit does not depend on a name and
    // email configured on the machine.
    git(project, {"-c", "user.name=Bench", "-c", "user.email=bench@example.com", "commit", "-q",
                  "-m", "Start"});
    // Every committed file gains a second line, which makes all 2,000 modified rather than
    // untracked.
    write_files(project, "int changed;\n");
    t = std::make_unique<gui::test::TestApp>();
    t->app().set_asset_source(ui::asset_source());
    w = std::make_unique<gui::test::TestWindow>(bench::open_root(*t, root, project));
    t->run_until_parked();
    root.update(t->app(), [](workspace::Orvane& o, Cx& cx) {
      // The call is a toggle: on a workspace that is already open it would close it.
      if (!workspace::workspace_open(o)) workspace::toggle_workspace(o, cx);
      workspace::set_side_view(o, workspace::SideView::Changes, cx);
      workspace::git_panel::refresh_history(o, cx);
    });
    t->advance_clock(gui::milliseconds(1000));
    w->draw();
  }
  ~GitPanelWindow() {
    // Members would be destroyed only after this body, so the window, the entity and the app are
    // released by hand, in that order, before their folder is deleted.
    w.reset();
    root = {};
    t.reset();
    fs::remove_all(base);
  }
  size_t files() const { return workspace::git_changes(root.read(t->app())).files.size(); }
};

void BM_GitPanelKeystrokeFrame(benchmark::State& state) {
  GitPanelWindow win;
  // SkipWithError does not return; it makes the timed loop end before its first pass.
  if (win.files() != 2000) state.SkipWithError("the change list is not loaded");
  const auto input = workspace::git_panel::state(win.root.read(win.t->app())).commit_input;
  // The key events go to the window, so the commit box needs the focus first; the draw after it
  // keeps the focus change out of the first timed frame.
  input.read(win.t->app()).focus_handle().focus(win.w->window());
  win.w->draw();
  gui::Keystroke x = *gui::Keystroke::parse("x");
  x.key_char = "x";
  for (auto _ : state) {
    // The box is not cleared between passes, so each one types a further x into it.
    win.w->window().dispatch_key_down(gui::KeyDownEvent{x, false});
    win.w->window().draw();
    bench::repaint(*win.w, win.target);
  }
}
BENCHMARK(BM_GitPanelKeystrokeFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_GitPanelScrollFrame(benchmark::State& state) {
  GitPanelWindow win;
  if (win.files() != 2000) state.SkipWithError("the change list is not loaded");
  // The position comes from the frame the fixture has already drawn.
  const gui::Point over = win.w->center_of("git-change-list");
  bench::scroll_frames(state, *win.w, win.target, over, 200);
}
BENCHMARK(BM_GitPanelScrollFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
