// A hover change over the status bar of a 1512 × 870 workspace window with the side
// panel open and three tabs, the active one a 10,000-line file: the pointer moves
// between the terminal and problems buttons, and each move's frame is drawn and its
// damage repainted. The editor is replayed from its cache, not rendered again.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "actions.h"
#include "repaint.h"
#include "workspace/orvane.h"

namespace {

namespace fs = std::filesystem;

void BM_StatusBarHoverFrame(benchmark::State& state) {
  static bool registered = [] {
    actions::register_all();
    return true;
  }();
  (void)registered;
  const fs::path base =
      fs::temp_directory_path() / ("orvane-bench-status-" + std::to_string(::getpid()));
  const fs::path root = base / "project";
  fs::create_directories(base / "config" / "orvane-ide");
  fs::create_directories(root);
  ::setenv("XDG_CONFIG_HOME", (base / "config").c_str(), 1);
  std::ofstream(base / "config" / "orvane-ide" / "projects.txt") << "* " << root.string() << "\n";
  std::string big;
  for (int i = 0; i < 10000; ++i)
    big += "  total += weigh(items[" + std::to_string(i) + "], limit);  // running sum\n";
  std::ofstream(root / "small.cpp") << "int main() { return 0; }\n";
  std::ofstream(root / "notes.md") << "# Notes\n";
  std::ofstream(root / "big.cpp") << big;
  {
    gui::test::TestApp t;
    gui::Entity<workspace::Orvane> ws;
    auto w = t.open_window(
        [&](gui::Window& win, gui::App& app) {
          ws = app.create<workspace::Orvane>([&](gui::Context<workspace::Orvane>& cx) {
            return workspace::Orvane(std::nullopt, win, cx);
          });
          return gui::AnyView(ws);
        },
        {1512, 870});
    ws.update(t.app(), [&](workspace::Orvane& o, gui::Context<workspace::Orvane>& cx) {
      for (const char* name : {"small.cpp", "notes.md", "big.cpp"})
        o.open_path(root / name, w.window(), cx);
    });
    t.run_until_parked();
    // Past the opened tab's reveal, so that only the hover changes.
    t.advance_clock(gui::milliseconds(1000));
    w.draw();
    QImage target(1512, 870, QImage::Format_ARGB32_Premultiplied);
    const gui::Point terminal = w.center_of("terminal");
    const gui::Point problems = w.center_of("problems-button");
    bool over_terminal = false;
    double damaged = 0;
    int64_t frames = 0;
    for (auto _ : state) {
      over_terminal = !over_terminal;
      w.window().dispatch_mouse(gui::MouseMoveEvent{over_terminal ? terminal : problems, {}, {}});
      w.window().draw();
      bench::repaint(w, target);
      for (auto& b : w.platform().damage) damaged += b.size.width * b.size.height;
      ++frames;
    }
    state.counters["damaged_px_per_frame"] = frames ? damaged / static_cast<double>(frames) : 0;
    if (!ws.read(t.app()).active_editor()) state.SkipWithError("the files did not open");
  }
  fs::remove_all(base);
}
BENCHMARK(BM_StatusBarHoverFrame)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
