// Both Changes views open on a repository of 200 committed files, three of them changed,
// and a new folder of 20,000 files (a build or data folder): what the program holds in
// memory, the processor time of its periodic passes while nothing changes (per 10 s),
// the frame after a keystroke in an editor (/0: without the new folder), and how long a commit of
// the three files takes to land in the lists. BM_ChangesViewsMemory/100000 holds a new folder of
// 100,000.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <QImage>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "editor/facts.h"
#include "gui/test.h"
#include "platform/process.h"
#include "private_config.h"
#include "repaint.h"
#include "resident.h"
#include "ui/assets.h"
#include "window_fixture.h"
#include "workspace/bottom_panel/panel_state.h"
#include "workspace/bottom_panel/root.h"
#include "workspace/facts.h"
#include "workspace/git_panel/panel_state.h"
#include "workspace/git_panel/root.h"
#include "workspace/git_refresh.h"
#include "workspace/opening.h"
#include "workspace/orvane_refresh.h"
#include "workspace/side_panel.h"
#include "workspace/side_view.h"

namespace {

namespace fs = std::filesystem;
using Cx = gui::Context<workspace::Orvane>;

void git(const fs::path& folder, std::vector<std::string> args) {
  platform::SpawnOptions o;
  o.argv = {
      "git", "-C", folder.string(), "-c", "user.name=Bench", "-c", "user.email=bench@example.com"};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  (void)platform::run(o);
}

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// Eight short lines, as a generated or data file holds.
std::string new_file_text(int i) {
  std::string text;
  for (int line = 0; line < 8; ++line)
    text += "record " + std::to_string(i) + " field " + std::to_string(line) + " value\n";
  return text;
}

double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct ChangesWindow {
  fs::path base =
      fs::temp_directory_path() / ("orvane-bench-changes-" + std::to_string(::getpid()));
  fs::path project = base / "project";
  std::unique_ptr<gui::test::TestApp> t;
  std::unique_ptr<gui::test::TestWindow> w;
  gui::Entity<workspace::Orvane> root;
  QImage target{1512, 870, QImage::Format_ARGB32_Premultiplied};

  explicit ChangesWindow(int new_files) {
    static const bool signals = (platform::init_process_signals(), true);
    (void)signals;
    bench::private_config(base);
    for (int i = 0; i < 200; ++i)
      write(project / ("src_" + std::to_string(i % 10)) / ("unit_" + std::to_string(i) + ".cpp"),
            "int unit" + std::to_string(i) + " = " + std::to_string(i) + ";\n");
    git(project, {"init", "-q", "-b", "main"});
    git(project, {"add", "-A"});
    git(project, {"commit", "-q", "-m", "Start"});
    change_three(1);
    for (int i = 0; i < new_files; ++i)
      write(project / "data" / ("item_" + std::to_string(i) + ".txt"), new_file_text(i));
    t = std::make_unique<gui::test::TestApp>();
    t->app().set_asset_source(ui::asset_source());
    w = std::make_unique<gui::test::TestWindow>(bench::open_root(*t, root, project));
    t->run_until_parked();
    root.update(t->app(), [&](workspace::Orvane& o, Cx& cx) {
      if (!workspace::workspace_open(o)) workspace::toggle_workspace(o, cx);
      workspace::set_side_view(o, workspace::SideView::Changes, cx);
      workspace::bottom_panel::select_bottom_tab(o, workspace::bottom_panel::BottomTab::Changes,
                                                 w->window(), cx);
    });
    settle();
  }
  ~ChangesWindow() {
    w.reset();
    root = {};
    t.reset();
    fs::remove_all(base);
  }
  void change_three(int round) {
    for (int i = 0; i < 3; ++i)
      write(project / "src_0" / ("unit_" + std::to_string(i * 10) + ".cpp"),
            "int changed" + std::to_string(round) + ";\n");
  }
  // Past the loads and every entrance animation.
  void settle() {
    for (int i = 0; i < 4; ++i) {
      t->advance_clock(gui::milliseconds(400));
      w->draw();
    }
  }
  const workspace::Orvane& ws() const { return root.read(t->app()); }
  size_t listed() const { return workspace::bottom_panel::state(ws()).changes.files.size(); }
  bool three_listed() const {
    size_t n = 0;
    for (const auto& f : workspace::git_changes(ws()).files)
      n += f.kind == git::FileChangeKind::Modified;
    return n == 3;
  }
};

void BM_ChangesViewsMemory(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  ChangesWindow win(files);
  if (win.listed() != static_cast<size_t>(files) + 3)
    state.SkipWithError("the Changes tab is not loaded");
  for (auto _ : state) {
    win.w->window().draw();
    bench::repaint(*win.w, win.target);
  }
  state.counters["resident_MiB"] = bench::resident_megabytes();
  // What the heap holds in live blocks, beside what stays resident.
  state.counters["heap_in_use_MiB"] = static_cast<double>(mallinfo2().uordblks) / (1 << 20);
}
BENCHMARK(BM_ChangesViewsMemory)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Passes of the periodic loop over 10 s of the manual clock with nothing changing; the
// figure is this process's processor time for them (git's own processes not counted).
void BM_ChangesViewsAtRest(benchmark::State& state) {
  ChangesWindow win(20000);
  if (win.listed() != 20003) state.SkipWithError("the Changes tab is not loaded");
  // The first pass after opening may read once more.
  const gui::Duration pass_interval = bench::tree_refresh_interval();
  win.t->advance_clock(pass_interval);
  win.t->run_until_parked();
  double cpu = 0;
  for (auto _ : state) {
    const double start = cpu_seconds();
    for (int pass = 0; pass < 7; ++pass) {
      win.t->advance_clock(pass_interval);
      win.t->run_until_parked();
    }
    cpu += cpu_seconds() - start;
  }
  // Seven passes of 1.5 s are 10.5 s.
  state.counters["cpu_ms_per_10s"] =
      cpu * 1000 / static_cast<double>(state.iterations()) * (10.0 / 10.5);
}
BENCHMARK(BM_ChangesViewsAtRest)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ChangesViewsKeystrokeFrame(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  ChangesWindow win(files);
  if (win.listed() != static_cast<size_t>(files) + 3)
    state.SkipWithError("the Changes tab is not loaded");
  win.root.update(win.t->app(), [&](workspace::Orvane& o, Cx& cx) {
    workspace::open_path(o, win.project / "src_1" / "unit_1.cpp", win.w->window(), cx);
  });
  win.settle();
  const auto tab = workspace::active_editor(win.ws());
  if (!tab) {
    state.SkipWithError("no editor");
    return;
  }
  editor::focus_handle_of(tab->read(win.t->app())).focus(win.w->window());
  win.w->draw();
  gui::Keystroke x = *gui::Keystroke::parse("x");
  x.key_char = "x";
  for (auto _ : state) {
    win.w->window().dispatch_key_down(gui::KeyDownEvent{x, false});
    win.w->window().draw();
    bench::repaint(*win.w, win.target);
  }
}
BENCHMARK(BM_ChangesViewsKeystrokeFrame)
    ->Arg(0)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// From the commit of the three staged files until the side panel lists none of them.
void BM_ChangesViewsCommit(benchmark::State& state) {
  ChangesWindow win(20000);
  if (!win.three_listed()) state.SkipWithError("the three changed files are not listed");
  int round = 1;
  for (auto _ : state) {
    state.PauseTiming();
    win.change_three(++round);
    // Staged, as the user stages them: the new folder stays out of the commit.
    git(win.project, {"add", "src_0"});
    win.root.update(win.t->app(),
                    [](workspace::Orvane& o, Cx& cx) { workspace::refresh_active_git(o, cx); });
    win.settle();
    if (!win.three_listed()) state.SkipWithError("the three changed files are not listed");
    state.ResumeTiming();
    win.root.update(win.t->app(), [&](workspace::Orvane& o, Cx& cx) {
      workspace::git_panel::run_git_op(
          o, workspace::git_panel::GitOp::Commit{"Round " + std::to_string(round), false}, cx);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (win.three_listed() || workspace::git_panel::state(win.ws()).busy) {
      win.t->run_until_parked();
      win.w->window().draw();
      if (std::chrono::steady_clock::now() > deadline) {
        state.SkipWithError("the commit did not land");
        return;
      }
      win.t->app().foreground().wait_for_work(std::chrono::steady_clock::now() +
                                              std::chrono::milliseconds(5));
    }
  }
}
BENCHMARK(BM_ChangesViewsCommit)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
