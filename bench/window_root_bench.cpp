// The whole window at 1512 × 870 with the side panel open and three tabs, the active one
// a 10,000-line file: the frame after one keystroke, a hover change over the title bar,
// the presents of a tab switch (and the whole switch with 203 tabs), the first frame of a
// tab switch and of a palette's opening with 200 more files listed, and the frames an idle
// window draws in 10 s (counted on the manual clock, not timed).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "gui/house_colours.h"
#include "gui/qt/painter.h"
#include "gui/test.h"
#include "platform/process.h"
#include "private_config.h"
#include "repaint.h"
#include "ui/assets.h"
#include "window_fixture.h"
#include "workspace/facts.h"
#include "workspace/opening.h"
#include "workspace/palette/palette.h"
#include "workspace/palette/root.h"
#include "workspace/project.h"
#include "workspace/project_search/root.h"
#include "workspace/project_search/state.h"
#include "workspace/side_panel.h"
#include "workspace/side_view.h"
#include "workspace/status_bar.h"
#include "workspace/tabs/root.h"

namespace {

namespace fs = std::filesystem;

std::string code(size_t lines) {
  std::string s;
  for (size_t i = 0; i < lines; ++i)
    s += "int function_" + std::to_string(i) + "(int value) { return value * " + std::to_string(i) +
         "; }\n";
  return s;
}

// A project of three files (and `small` more of 400 short lines each, listed by the
// explorer) under a private config folder, the window drawn with the three of them open
// and the long one active.
struct Window {
  fs::path base = fs::temp_directory_path() / ("orvane-bench-root-" + std::to_string(::getpid()));
  std::unique_ptr<gui::test::TestApp> t;
  std::unique_ptr<gui::test::TestWindow> w;
  gui::Entity<workspace::Orvane> root;
  QImage target{1512, 870, QImage::Format_ARGB32_Premultiplied};

  explicit Window(size_t small = 0) {
    // A language server that ends while the window idles must not end the benchmark.
    static const bool signals = (platform::init_process_signals(), true);
    (void)signals;
    bench::private_config(base);
    const fs::path project = base / "project";
    fs::create_directories(project);
    std::ofstream(project / "a.cpp") << code(40);
    std::ofstream(project / "b.cpp") << code(300);
    std::ofstream(project / "big.cpp") << code(10000);
    for (size_t i = 0; i < small; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "f%03zu.cpp", i);
      std::ofstream(project / name) << code(400);
    }
    std::ofstream(base / "config" / "orvane-ide" / "projects.txt")
        << "* " << project.string() << "\n";
    t = std::make_unique<gui::test::TestApp>();
    t->app().set_asset_source(ui::asset_source());
    w = std::make_unique<gui::test::TestWindow>(bench::open_root(*t, root, std::nullopt));
    for (const char* name : {"a.cpp", "b.cpp", "big.cpp"}) {
      root.update(t->app(), [&](workspace::Orvane& o, gui::Context<workspace::Orvane>& cx) {
        workspace::open_path(o, project / name, w->window(), cx);
      });
    }
    w->draw();
    paint();
  }
  ~Window() {
    w.reset();
    root = {};
    t.reset();
    fs::remove_all(base);
  }
  void paint() {
    QPainter p(&target);
    gui::qt::paint_scene(w->window().scene(), p);
  }
  // Lets the entrances of the panels, the tabs and the editor end: the clock stands
  // still while a benchmark runs, so an animation still running would run for ever.
  void settle_animations() {
    for (int i = 0; i < 4; ++i) {
      t->advance_clock(gui::milliseconds(1000));
      w->draw();
    }
  }
  // Once the language server and the animations have settled, paints each present into
  // `target` as the window's store is, counting them and, given `pixels`, what they repaint.
  void paint_presents(size_t& presents, double* pixels = nullptr) {
    settle_language_server();
    settle_animations();
    w->platform().on_present = [this, &presents, pixels](const gui::Scene& scene,
                                                         const gui::Damage& damage) {
      QPainter p(&target);
      gui::qt::paint_scene(scene, p, &damage.rects, QColor(QRgb(gui::house::window_bg)));
      ++presents;
      if (pixels)
        for (const gui::Bounds& r : damage.rects) *pixels += double(r.size.width * r.size.height);
    };
  }
  bool workspace_open() const { return workspace::workspace_open(root.read(t->app())); }
  // Waits, in real time, until the active file's language server is no longer starting
  // or busy: its indexing would otherwise animate the status bar through a count of
  // idle frames, by how far it had come when the count began.
  void settle_language_server() {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < give_up) {
      t->run_until_parked();
      std::optional<workspace::Tab> tab = workspace::active_editor(root.read(t->app()));
      if (!tab) return;
      const auto kind = workspace::lsp_status(tab->read(t->app()), t->app()).kind;
      using K = workspace::LspStatus::Kind;
      if (kind != K::Starting && kind != K::Busy) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
};

void BM_RootKeystrokeFrame(benchmark::State& state) {
  Window win;
  if (!win.workspace_open()) state.SkipWithError("the side panel is closed");
  gui::Keystroke x = *gui::Keystroke::parse("x");
  x.key_char = "x";
  win.settle_animations();
  for (auto _ : state) {
    win.w->window().dispatch_key_down(gui::KeyDownEvent{x, false});
    win.w->window().draw();
    bench::repaint(*win.w, win.target);
  }
}
BENCHMARK(BM_RootKeystrokeFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The presents of the caret's slide after a typed key (90 ms in 16 ms steps), each painted
// into a kept picture of the window as the window's store is, what lies in the caret's row
// copied from the row kept for the frame; the key and its frame are not timed.
void BM_RootCaretSlidePresents(benchmark::State& state) {
  Window win;
  size_t presents = 0;
  double pixels = 0;
  win.paint_presents(presents, &pixels);
  gui::Keystroke x = *gui::Keystroke::parse("x");
  x.key_char = "x";
  size_t slides = 0, painted = 0, strips = 0;
  for (auto _ : state) {
    state.PauseTiming();
    win.w->window().dispatch_key_down(gui::KeyDownEvent{x, false});
    win.w->draw();
    const size_t before = presents;
    gui::qt::take_paint_counts();
    state.ResumeTiming();
    for (int ms = 0; ms < 112; ms += 16) win.t->advance_clock(gui::milliseconds(16));
    state.PauseTiming();
    slides += presents - before;
    const gui::qt::PaintCounts counts = gui::qt::take_paint_counts();
    painted += counts.primitives;
    strips += counts.caret_strips;
    state.ResumeTiming();
  }
  win.w->platform().on_present = nullptr;
  const auto per_key = [](size_t n) {
    return benchmark::Counter(double(n), benchmark::Counter::kAvgIterations);
  };
  state.counters["presents"] = per_key(slides);
  state.counters["primitives"] = per_key(painted);
  state.counters["copied"] = per_key(strips);
}
BENCHMARK(BM_RootCaretSlidePresents)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A switch to the next tab and back, each with the presents of its entrance (one frame
// drawn, then the content's layer faded and moved in 16 ms steps), every present painted
// into a kept picture of the window as the window's store is: the layer's picture blended
// as the stretches of it that hold something over the box right under it alone; `pixels`
// counts what the presents repaint.
void BM_RootTabSwitchPresents(benchmark::State& state) {
  Window win;
  size_t presents = 0;
  double pixels = 0;
  win.paint_presents(presents, &pixels);
  size_t tab = 2;
  for (auto _ : state) {
    tab = tab == 2 ? 1 : 2;
    win.root.update(win.t->app(), [&](workspace::Orvane& o, gui::Context<workspace::Orvane>& cx) {
      workspace::tabs::activate_tab(o, tab, win.w->window(), cx);
    });
    for (int ms = 0; ms < 400; ms += 16) win.t->advance_clock(gui::milliseconds(16));
  }
  win.w->platform().on_present = nullptr;
  state.counters["presents"] =
      benchmark::Counter(double(presents), benchmark::Counter::kAvgIterations);
  // The pixels the presents repaint.
  state.counters["pixels"] = benchmark::Counter(pixels, benchmark::Counter::kAvgIterations);
  const gui::qt::PaintCounts counts = gui::qt::take_paint_counts();
  state.counters["boxes_around"] =
      benchmark::Counter(double(counts.boxes_around_pictures), benchmark::Counter::kAvgIterations);
  // The blends of the layer's picture, and the pixels they blend.
  state.counters["blends"] =
      benchmark::Counter(double(counts.picture_blends), benchmark::Counter::kAvgIterations);
  state.counters["blended"] =
      benchmark::Counter(double(counts.blended_pixels), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RootTabSwitchPresents)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The previous tab and back with 203 tabs open (the window of BM_RootTabSwitchPresents with
// 200 more files open, the last of them active): the frame each switch draws and the
// presents of its content's entrance, every one painted into a kept picture of the window
// as the window's store is.
void BM_RootTabSwitchManyTabs(benchmark::State& state) {
  Window win(200);
  win.root.update(win.t->app(), [&](workspace::Orvane& o, gui::Context<workspace::Orvane>& cx) {
    for (int i = 0; i < 200; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "f%03d.cpp", i);
      workspace::open_path(o, win.base / "project" / name, win.w->window(), cx);
    }
  });
  size_t presents = 0;
  double pixels = 0;
  win.paint_presents(presents, &pixels);
  const size_t last = workspace::active(win.root.read(win.t->app()))->tabs.size() - 1;
  if (last + 1 != 203) state.SkipWithError("the 200 files did not open");
  size_t tab = last;
  for (auto _ : state) {
    tab = tab == last ? last - 1 : last;
    win.root.update(win.t->app(), [&](workspace::Orvane& o, gui::Context<workspace::Orvane>& cx) {
      workspace::tabs::activate_tab(o, tab, win.w->window(), cx);
    });
    for (int ms = 0; ms < 400; ms += 16) win.t->advance_clock(gui::milliseconds(16));
  }
  win.w->platform().on_present = nullptr;
  state.counters["presents"] =
      benchmark::Counter(double(presents), benchmark::Counter::kAvgIterations);
  state.counters["pixels"] = benchmark::Counter(pixels, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RootTabSwitchManyTabs)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The command palette (/0) or the file palette (/1) opened over the long file: the frame
// that draws it, then the presents of its overlay's fade and slide, every present painted
// into a kept picture of the window as the window's store is, the overlay's picture blended
// with what lies under it from its backdrop in one pass. Its closing is not timed; the
// counters are of the opening and the closing both.
void BM_PaletteOpenPresents(benchmark::State& state) {
  Window win;
  size_t presents = 0;
  double pixels = 0;
  win.paint_presents(presents, &pixels);
  const std::string_view prefix = state.range(0) == 0 ? ">" : "";
  const auto palette = [&](bool open) {
    win.root.update(win.t->app(), [&](workspace::Orvane& o, gui::Context<workspace::Orvane>& cx) {
      if (open)
        workspace::palette::open_palette(o, prefix, win.w->window(), cx);
      else
        workspace::palette::close_palette(o, win.w->window(), cx);
    });
    for (int ms = 0; ms < 400; ms += 16) win.t->advance_clock(gui::milliseconds(16));
  };
  for (auto _ : state) {
    palette(true);
    state.PauseTiming();
    if (!workspace::palette::state(win.root.read(win.t->app())).palette)
      state.SkipWithError("the palette did not open");
    palette(false);
    state.ResumeTiming();
  }
  win.w->platform().on_present = nullptr;
  const gui::qt::PaintCounts counts = gui::qt::take_paint_counts();
  state.counters["presents"] =
      benchmark::Counter(double(presents), benchmark::Counter::kAvgIterations);
  state.counters["primitives"] =
      benchmark::Counter(double(counts.primitives), benchmark::Counter::kAvgIterations);
  state.counters["backdrops"] =
      benchmark::Counter(double(counts.backdrops), benchmark::Counter::kAvgIterations);
  state.counters["pixels"] = benchmark::Counter(pixels, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PaletteOpenPresents)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The first frame of a tab switch alone (the next tab, then back), in a project of 200
// more files that the explorer lists: the presents of the tab's entrance are left to
// run, untimed, before the next switch.
void BM_RootTabSwitchFrame(benchmark::State& state) {
  Window win(200);
  win.settle_language_server();
  win.settle_animations();
  size_t tab = 2;
  for (auto _ : state) {
    tab = tab == 2 ? 1 : 2;
    win.root.update(win.t->app(), [&](workspace::Orvane& o, gui::Context<workspace::Orvane>& cx) {
      workspace::tabs::activate_tab(o, tab, win.w->window(), cx);
    });
    win.w->draw();
    bench::repaint(*win.w, win.target);
    state.PauseTiming();
    for (int ms = 0; ms < 400; ms += 16) win.t->advance_clock(gui::milliseconds(16));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RootTabSwitchFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The first frame of opening the command palette (/0) or the file palette (/1) over the
// window of BM_RootTabSwitchFrame; it is closed, untimed, before the next opening.
void BM_RootPaletteOpenFrame(benchmark::State& state) {
  Window win(200);
  win.settle_language_server();
  win.settle_animations();
  const char* key = state.range(0) == 0 ? "ctrl-shift-p" : "ctrl-p";
  for (auto _ : state) {
    win.w->simulate_keystrokes(key);
    win.w->draw();
    bench::repaint(*win.w, win.target);
    state.PauseTiming();
    win.t->run_until_parked();
    for (int ms = 0; ms < 300; ms += 16) win.t->advance_clock(gui::milliseconds(16));
    win.w->simulate_keystrokes("escape");
    for (int ms = 0; ms < 300; ms += 16) win.t->advance_clock(gui::milliseconds(16));
    win.w->draw();
    state.ResumeTiming();
  }
  if (workspace::palette::state(win.root.read(win.t->app())).palette)
    state.SkipWithError("the palette did not close");
}
BENCHMARK(BM_RootPaletteOpenFrame)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A blink of the caret, the one frame a window at rest draws: the advance of the clock
// that turns the caret on or off, and the frame with its repaint.
void BM_RootCaretBlinkFrame(benchmark::State& state) {
  Window win;
  win.settle_language_server();
  win.t->advance_clock(gui::milliseconds(1000));  // past the opened tab's reveal
  win.w->draw();
  for (auto _ : state) {
    win.t->advance_clock(gui::milliseconds(530));
    win.w->window().draw_changes();
    bench::repaint(*win.w, win.target);
  }
}
BENCHMARK(BM_RootCaretBlinkFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_RootHoverChangeFrame(benchmark::State& state) {
  Window win;
  const gui::Point a = win.w->center_of("back");
  const gui::Point b = win.w->center_of("toggle-workspace");
  bool flip = false;
  for (auto _ : state) {
    win.w->window().dispatch_mouse(gui::MouseMoveEvent{(flip = !flip) ? a : b, std::nullopt, {}});
    win.w->window().draw();
    bench::repaint(*win.w, win.target);
  }
}
BENCHMARK(BM_RootHoverChangeFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A hover moving between the status bar's terminal and problems buttons: the editor is
// replayed from its cache, and only the changed rectangles are repainted.
void BM_StatusBarHoverChangeFrame(benchmark::State& state) {
  Window win;
  win.t->advance_clock(gui::milliseconds(1000));  // past the opened tab's reveal
  win.w->draw();
  const gui::Point a = win.w->center_of("terminal");
  const gui::Point b = win.w->center_of("problems-button");
  bool flip = false;
  double damaged = 0;
  for (auto _ : state) {
    win.w->window().dispatch_mouse(gui::MouseMoveEvent{(flip = !flip) ? a : b, std::nullopt, {}});
    win.w->window().draw();
    bench::repaint(*win.w, win.target);
    for (const auto& d : win.w->platform().damage) damaged += d.size.width * d.size.height;
  }
  state.counters["px_per_frame"] = benchmark::Counter(damaged, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StatusBarHoverChangeFrame)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The side panel's Search view listing 500 matches in 50 files: a hover moving from one
// result row to the next, and one wheel step through the list.
void show_search_results(Window& win) {
  win.root.update(win.t->app(), [&](workspace::Orvane& o, gui::Context<workspace::Orvane>& cx) {
    std::vector<workspace::project_search::SearchMatch> matches;
    for (uint32_t i = 0; i < 500; ++i) {
      const std::string file = "src/module_" + std::to_string(i / 10) + ".cpp";
      matches.push_back({gui::SharedString(file),
                         gui::SharedString("int function_" + std::to_string(i) +
                                           "(int value) { return value * 2; }"),
                         win.base / "project" / file, i % 10 * 7, 4});
    }
    workspace::project_search::state(o).query = "function";
    workspace::set_side_view(o, workspace::SideView::Search, cx);
    workspace::project_search::apply_search_results(o, {std::move(matches), {}}, cx);
  });
  win.t->advance_clock(gui::milliseconds(1000));  // past the view's fade
  win.w->draw();
}

void BM_SearchViewHoverFrame500Matches(benchmark::State& state) {
  Window win;
  show_search_results(win);
  const gui::Point a = win.w->center_of(gui::ElementId("hit", 3).to_string());
  const gui::Point b = win.w->center_of(gui::ElementId("hit", 4).to_string());
  bool flip = false;
  for (auto _ : state) {
    win.w->window().dispatch_mouse(gui::MouseMoveEvent{(flip = !flip) ? a : b, std::nullopt, {}});
    win.w->window().draw();
    bench::repaint(*win.w, win.target);
  }
}
BENCHMARK(BM_SearchViewHoverFrame500Matches)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_SearchViewScrollFrame500Matches(benchmark::State& state) {
  Window win;
  show_search_results(win);
  const gui::Point at = win.w->center_of("search-results");
  float dy = -66;
  int steps = 0;
  for (auto _ : state) {
    if (++steps % 40 == 0) dy = -dy;  // back and forth within the list
    win.w->window().dispatch_mouse(
        gui::ScrollWheelEvent{at, {gui::ScrollDelta::Pixels, {0, dy}}, {}});
    win.w->window().draw();
    bench::repaint(*win.w, win.target);
  }
}
BENCHMARK(BM_SearchViewScrollFrame500Matches)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Not a time: the frames shown while the window sits idle for 10 s. Only the caret's
// blink (530 ms) should show, each of those repaints only the caret, and none of them
// is a frame drawn anew ("drawn").
void BM_RootIdleFramesIn10s(benchmark::State& state) {
  Window win;
  win.settle_language_server();
  win.t->advance_clock(gui::milliseconds(1000));  // past the opened tab's reveal
  auto& platform = win.w->platform();
  for (auto _ : state) {
    const int before = platform.presented;
    const uint64_t drawn = win.w->window().frames_drawn();
    float damaged = 0;
    for (int ms = 0; ms < 10000; ms += 10) {
      const int shown = platform.presented;
      win.t->advance_clock(gui::milliseconds(10));
      if (platform.presented == shown) continue;
      for (const auto& d : platform.damage) damaged += d.size.width * d.size.height;
    }
    state.counters["frames"] = platform.presented - before;
    state.counters["drawn"] = static_cast<double>(win.w->window().frames_drawn() - drawn);
    state.counters["px_per_frame"] =
        platform.presented > before ? damaged / static_cast<float>(platform.presented - before) : 0;
  }
}
BENCHMARK(BM_RootIdleFramesIn10s)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
