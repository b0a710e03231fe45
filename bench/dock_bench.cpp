// Frames while the pointer drags something across a 1512 × 870 window whose project is
// split three ways (two splits) and holds 30 tabs: a tab dragged over the panes and
// their tab strips, a divider dragged, and a docked panel's open animation; each
// iteration is one pointer move and the frame it causes, painted.
#include <benchmark/benchmark.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "gui/test.h"
#include "private_config.h"
#include "repaint.h"
#include "window_fixture.h"
#include "workspace/facts.h"
#include "workspace/opening.h"
#include "workspace/project.h"
#include "workspace/tabs/root.h"

namespace {

namespace fs = std::filesystem;
using Cx = gui::Context<workspace::Orvane>;

struct Fixture {
  fs::path base = fs::temp_directory_path() / ("orvane-bench-dock-" + std::to_string(::getpid()));
  Fixture() {
    bench::private_config(base);
    fs::create_directories(base / "proj");
    std::string text;
    for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + " of some text\n";
    for (int f = 0; f < 30; ++f)
      std::ofstream(base / "proj" / ("file" + std::to_string(f) + ".txt")) << text;
    std::ofstream(base / "config" / "orvane-ide" / "projects.txt")
        << (base / "proj").string() << "\n";
  }
  ~Fixture() { fs::remove_all(base); }
};

struct Workspace {
  gui::test::TestApp t;
  gui::Entity<workspace::Orvane> root;
  std::unique_ptr<gui::test::TestWindow> w;
  QImage target{1512, 870, QImage::Format_ARGB32_Premultiplied};

  explicit Workspace(const Fixture& fixture) {
    w = std::make_unique<gui::test::TestWindow>(bench::open_root(t, root, std::nullopt));
    update([&](workspace::Orvane& o, gui::Window& win, Cx& cx) {
      for (int f = 0; f < 30; ++f)
        workspace::open_path(o, fixture.base / "proj" / ("file" + std::to_string(f) + ".txt"), win,
                             cx);
      workspace::tabs::split_active(o, workspace::SplitDirection::Right, win, cx);
      workspace::tabs::activate_tab(o, 0, win, cx);
      workspace::tabs::split_active(o, workspace::SplitDirection::Down, win, cx);
    });
    w->draw();
    // Past the tabs' entrance animations, as a person starting a drag would be.
    t.advance_clock(gui::milliseconds(1000));
    w->draw();
  }
  void update(const std::function<void(workspace::Orvane&, gui::Window&, Cx&)>& fn) {
    root.update(t.app(), [&](workspace::Orvane& o, Cx& cx) { fn(o, w->window(), cx); });
    t.run_until_parked();
  }
  // Exactly one frame, drawn and repainted where it changed as the window's backing
  // store is: the test window's own draw keeps drawing while an animation asks for
  // frames, and on a clock that stands still that is a hundred.
  void frame() {
    t.app().run_until_parked();
    w->window().draw();
    bench::repaint(*w, target);
  }
  void move(gui::Point p) {
    w->window().dispatch_mouse(gui::MouseMoveEvent{p, gui::MouseButton::Left, {}});
    frame();
  }
  const workspace::Project& project() { return *workspace::active(root.read(t.app())); }
};

// Moves the pointer back and forth along a line, one frame per move.
void sweep(benchmark::State& state, Workspace& ws, gui::Point from, gui::Point to) {
  int i = 0;
  for (auto _ : state) {
    const float f = static_cast<float>(i++ % 40) / 40.0f;
    ws.move({from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
  }
}

void BM_DockTabDragFrame(benchmark::State& state) {
  Fixture fixture;
  Workspace ws(fixture);
  const workspace::Tab tab = ws.project().tabs.front();
  auto grip = ws.w->bounds_of("tab-" + std::to_string(tab.id()));
  if (!grip || !ws.project().layout) {
    state.SkipWithError("no split or no tab drawn");
    return;
  }
  const gui::Point p = grip->center();
  ws.w->simulate_mouse_move(p);
  ws.w->simulate_mouse_down(p);
  ws.w->simulate_mouse_move({p.x + 8, p.y + 4}, gui::MouseButton::Left);
  if (!ws.t.app().has_active_drag()) state.SkipWithError("the drag did not start");
  sweep(state, ws, {100, 60}, {1400, 800});
  ws.w->simulate_mouse_up({1400, 800});
}
BENCHMARK(BM_DockTabDragFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void BM_DockDividerDragFrame(benchmark::State& state) {
  Fixture fixture;
  Workspace ws(fixture);
  const uint64_t node = ws.project().layout->root.id;
  auto divider = ws.w->bounds_of("split-divider-0-" + std::to_string(node));
  if (!divider) {
    state.SkipWithError("no divider drawn");
    return;
  }
  const gui::Point p = divider->center();
  ws.w->simulate_mouse_move(p);
  ws.w->simulate_mouse_down(p);
  sweep(state, ws, {p.x - 300, p.y}, {p.x + 300, p.y});
  ws.w->simulate_mouse_up(p);
}
BENCHMARK(BM_DockDividerDragFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// One frame of the assistant panel's open animation around its middle; each frame stands
// at another point of it, so the panel's width changes from frame to frame.
void BM_DockPanelOpenFrame(benchmark::State& state) {
  Fixture fixture;
  Workspace ws(fixture);
  ws.update([](workspace::Orvane& o, gui::Window&, Cx& cx) {
    bench::open_assistant(o, cx.now() - gui::milliseconds(90));
    cx.notify();
  });
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto at = gui::milliseconds(90 + 4 * (i++ % 10));
    ws.root.update(ws.t.app(),
                   [&](workspace::Orvane& o, Cx& cx) { bench::open_assistant(o, cx.now() - at); });
    state.ResumeTiming();
    ws.w->window().refresh();
    ws.frame();
  }
}
BENCHMARK(BM_DockPanelOpenFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
