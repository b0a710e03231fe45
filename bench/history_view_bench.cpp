// The History tab with 10,000 commits in a lane graph of branches and merges: the first
// frame after the tab comes to the front, and the frame of a wheel scroll through the
// list. Only the rows in view are built either way.
#include <benchmark/benchmark.h>

#include <QImage>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "git/history.h"
#include "gui/test.h"
#include "private_config.h"
#include "repaint.h"
#include "ui/assets.h"
#include "window_fixture.h"
#include "workspace/bottom_panel/panel_state.h"
#include "workspace/bottom_panel/root.h"
#include "workspace/history_panel/state.h"

namespace {

namespace fs = std::filesystem;
using Cx = gui::Context<workspace::Orvane>;
using workspace::bottom_panel::BottomTab;

// Newest first: a main line where every tenth commit merges a three-commit branch.
std::vector<git::Commit> commits(size_t count) {
  std::vector<git::Commit> out;
  // A hash is made from the index alone, so a commit can name parents that are built later in the
  // loop.
  const auto hash = [](size_t i) { return "c" + std::to_string(i); };
  for (size_t i = 0; i < count; ++i) {
    git::Commit c;
    c.hash = hash(i);
    c.author = "Bench Author";
    c.subject = "Change number " + std::to_string(i) + " of the history";
    // Each commit is 600 seconds older than the one before it in the list: commit 1 has the time
    // 1699999400.
    c.time = 1700000000 - static_cast<int64_t>(i) * 600;
    // The last commit gets no parent and is the root of the history.
    if (i + 1 < count) c.parents.push_back(hash(i + 1));
    // Commit 10 has the parents c11 and c14, while c11, c12 and c13 lead to c14 through their
    // first parents, so the two paths meet there. The bound keeps a short list from naming a
    // commit that does not exist.
    if (i % 10 == 0 && i + 4 < count) c.parents.push_back(hash(i + 4));
    if (i == 0) {
      c.is_head = true;
      c.refs = {{"main", git::RefKind::Head}, {"origin/main", git::RefKind::Remote}};
    }
    out.push_back(std::move(c));
  }
  return out;
}

// Opens the window on an empty folder and puts generated rows into the history state, so no git
// repository of this size is needed.
struct HistoryWindow {
  fs::path base =
      fs::temp_directory_path() / ("orvane-bench-history-" + std::to_string(::getpid()));
  std::unique_ptr<gui::test::TestApp> t;
  std::unique_ptr<gui::test::TestWindow> w;
  gui::Entity<workspace::Orvane> root;
  QImage target{1512, 870, QImage::Format_ARGB32_Premultiplied};

  HistoryWindow() {
    bench::private_config(base);
    const fs::path project = base / "project";
    fs::create_directories(project);
    t = std::make_unique<gui::test::TestApp>();
    t->app().set_asset_source(ui::asset_source());
    w = std::make_unique<gui::test::TestWindow>(bench::open_root(*t, root, project));
    t->run_until_parked();
    // The folder is no repository: once its own load has finished, the rows are set.
    update([](workspace::Orvane& o, gui::Window& win, Cx& cx) {
      workspace::bottom_panel::select_bottom_tab(o, BottomTab::History, win, cx);
    });
    t->run_until_parked();
    // The lanes are laid out once here, outside the timed loops, which therefore measure only
    // showing the rows.
    auto rows =
        std::make_shared<const std::vector<git::HistoryRow>>(git::layout_lanes(commits(10000)));
    update([&](workspace::Orvane& o, gui::Window&, Cx& cx) {
      workspace::history_panel::state(o).history.history = rows;
      // Cleared together with setting the rows, so the state does not call the folder no
      // repository while it holds 10,000 commits.
      workspace::history_panel::state(o).history.history_not_repo = false;
      cx.notify();
    });
    t->advance_clock(gui::milliseconds(1000));
    w->draw();
  }
  ~HistoryWindow() {
    // The app and all that was made from it go before the folder, which the member destructors
    // alone would not ensure.
    w.reset();
    root = {};
    t.reset();
    fs::remove_all(base);
  }
  template <class F>
  void update(F fn) {
    // Adds the window to the state and context that the entity's update hands over.
    root.update(t->app(), [&](workspace::Orvane& o, Cx& cx) { fn(o, w->window(), cx); });
  }
  // Sets the tab field directly, without select_bottom_tab, and notifies so that the next draw
  // picks up the change.
  void show(BottomTab tab) {
    update([tab](workspace::Orvane& o, gui::Window&, Cx& cx) {
      workspace::bottom_panel::state(o).problems_tab = tab;
      cx.notify();
    });
  }
  size_t rows() const {
    const auto& history = workspace::history_panel::state(root.read(t->app())).history.history;
    // Rows that were never set count as 0, which fails the check for 10,000 in the benchmarks.
    return history ? history->size() : 0;
  }
};

void BM_HistoryOpenFrame(benchmark::State& state) {
  HistoryWindow win;
  // The row count alone would not show that the list is on screen, so its bounds are looked up as
  // well.
  if (win.rows() != 10000 || !win.w->bounds_of("history"))
    state.SkipWithError("the history is not shown");
  for (auto _ : state) {
    // Drawing the Problems tab takes the history out of the last frame, so that every timed pass
    // opens it anew. Only the way back is measured: the switch, the draw and the repaint.
    state.PauseTiming();
    win.show(BottomTab::Problems);
    win.w->window().draw();
    state.ResumeTiming();
    win.show(BottomTab::History);
    win.w->window().draw();
    bench::repaint(*win.w, win.target);
  }
}
// The function runs anew for each of the five repetitions, with its own window, and only figures
// such as the mean and median are printed.
BENCHMARK(BM_HistoryOpenFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_HistoryScrollFrame(benchmark::State& state) {
  HistoryWindow win;
  if (win.rows() != 10000 || !win.w->bounds_of("history"))
    state.SkipWithError("the history is not shown");
  // The wheel events need a point inside the list, here the middle of its drawn bounds.
  const gui::Point over = win.w->center_of("history");
  bench::scroll_frames(state, *win.w, win.target, over, 400);
}
BENCHMARK(BM_HistoryScrollFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
