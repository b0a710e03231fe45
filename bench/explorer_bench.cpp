// The explorer with 20,000 entries in opened folders (200 folders of 99 files): the
// frame that rebuilds the tree, scrolling it one page, and listing 2,000 opened folders
// again as the background re-listing does. And the first frame of a project folder of
// 100,000 files, with what the program then holds in memory.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QImage>
#include <QPainter>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "gui/qt/painter.h"
#include "gui/test.h"
#include "platform/process.h"
#include "private_config.h"
#include "repaint.h"
#include "resident.h"
#include "ui/assets.h"
#include "window_fixture.h"
#include "workspace/facts.h"
#include "workspace/folders.h"
#include "workspace/project.h"

namespace {

namespace fs = std::filesystem;

// A project of `folders` folders with `files` empty files each.
void fill(const fs::path& project, int folders, int files) {
  for (int f = 0; f < folders; ++f) {
    const fs::path folder = project / ("folder_" + std::to_string(f));
    fs::create_directories(folder);
    for (int i = 0; i < files; ++i) std::ofstream(folder / ("file_" + std::to_string(i) + ".cpp"));
  }
}

struct Tree {
  fs::path base = fs::temp_directory_path() / ("orvane-bench-tree-" + std::to_string(::getpid()));
  std::unique_ptr<gui::test::TestApp> t;
  std::unique_ptr<gui::test::TestWindow> w;
  gui::Entity<workspace::Orvane> root;
  QImage target{1512, 870, QImage::Format_ARGB32_Premultiplied};

  Tree() {
    static const bool signals = (platform::init_process_signals(), true);
    (void)signals;
    bench::private_config(base);
    const fs::path project = base / "project";
    fill(project, 200, 99);
    t = std::make_unique<gui::test::TestApp>();
    t->app().set_asset_source(ui::asset_source());
    w = std::make_unique<gui::test::TestWindow>(bench::open_root(*t, root, project));
    root.update(t->app(), [&](workspace::Orvane& o, gui::Context<workspace::Orvane>& cx) {
      for (int f = 0; f < 200; ++f)
        active(o)->expanded.insert(project / ("folder_" + std::to_string(f)));
      cx.notify();
    });
    // The entrances of the first frames end on the manual clock, so that every timed
    // frame is one frame; the frames after the first window the rows from its layout.
    w->draw();
    t->advance_clock(gui::milliseconds(500));
    w->draw();
  }
  ~Tree() {
    w.reset();
    root = {};
    t.reset();
    fs::remove_all(base);
  }
  void redraw_tree() {
    root.update(t->app(),
                [](workspace::Orvane&, gui::Context<workspace::Orvane>& cx) { cx.notify(); });
    w->draw();
    bench::repaint(*w, target);
  }
};

void BM_ExplorerTreeFrame(benchmark::State& state) {
  Tree tree;
  for (auto _ : state) tree.redraw_tree();
}
BENCHMARK(BM_ExplorerTreeFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_ExplorerScrollPage(benchmark::State& state) {
  Tree tree;
  const gui::Point over = tree.w->center_of("explorer");
  float direction = -1;
  int pages = 0;
  for (auto _ : state) {
    // Down through the tree and back up, one page per frame.
    if (++pages % 40 == 0) direction = -direction;
    tree.w->simulate_scroll(over, gui::ScrollDelta{gui::ScrollDelta::Pixels, {0, direction * 800}});
    tree.w->draw();
    bench::repaint(*tree.w, tree.target);
  }
}
BENCHMARK(BM_ExplorerScrollPage)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_ExplorerRelist2000Folders(benchmark::State& state) {
  const fs::path base =
      fs::temp_directory_path() / ("orvane-bench-relist-" + std::to_string(::getpid()));
  fill(base, 2000, 10);
  // A pass over kept listings that did not change, as most passes are.
  std::vector<workspace::KeptListing> kept;
  for (int f = 0; f < 2000; ++f) {
    const fs::path folder = base / ("folder_" + std::to_string(f));
    kept.emplace_back(folder, std::make_shared<const std::vector<workspace::DirEntry>>(
                                  workspace::read_dir_sorted(folder)));
  }
  for (auto _ : state) benchmark::DoNotOptimize(workspace::relist_changed(kept));
  fs::remove_all(base);
}
BENCHMARK(BM_ExplorerRelist2000Folders)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The first frame of a folder of 100,000 files, from the window's opening; "rss_mb" is
// the process's resident memory after it.
void BM_ExplorerFirstFrame100000Files(benchmark::State& state) {
  const fs::path base =
      fs::temp_directory_path() / ("orvane-bench-huge-" + std::to_string(::getpid()));
  bench::private_config(base);
  const fs::path project = base / "project";
  fs::create_directories(project);
  for (int i = 0; i < 100000; ++i) std::ofstream(project / ("file_" + std::to_string(i) + ".txt"));
  static const bool signals = (platform::init_process_signals(), true);
  (void)signals;
  QImage target{1512, 870, QImage::Format_ARGB32_Premultiplied};
  for (auto _ : state) {
    auto t = std::make_unique<gui::test::TestApp>();
    t->app().set_asset_source(ui::asset_source());
    gui::Entity<workspace::Orvane> root;
    const auto start = std::chrono::steady_clock::now();
    gui::Window* win = bench::open_root_window(t->app(), root, project, {1512, 870});
    win->draw();
    QPainter painter(&target);
    gui::qt::paint_scene(win->scene(), painter);
    painter.end();
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.counters["rss_mb"] = bench::resident_megabytes();
    root = {};
    t.reset();
  }
  fs::remove_all(base);
}
BENCHMARK(BM_ExplorerFirstFrame100000Files)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
