// The small overlays' costs on the UI thread: the settings modal's first frame after it
// opens, the font filter over 2,000 families per keystroke, and a 4,000 × 4,000 PNG
// opened in the image panel (the open with its first frame, and the frame that shows the
// picture once the background decode and downscale are done).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "gui/image_cache.h"
#include "gui/test.h"
#include "platform/process.h"
#include "private_config.h"
#include "repaint.h"
#include "ui/assets.h"
#include "window_fixture.h"
#include "workspace/opening.h"
#include "workspace/orvane_overlays.h"
#include "workspace/settings_modal.h"

namespace {

namespace fs = std::filesystem;
using Cx = gui::Context<workspace::Orvane>;

// A window on one project under a private config folder.
struct Window {
  fs::path base =
      fs::temp_directory_path() / ("orvane-bench-overlays-" + std::to_string(::getpid()));
  fs::path project = base / "project";
  std::unique_ptr<gui::test::TestApp> t;
  std::unique_ptr<gui::test::TestWindow> w;
  gui::Entity<workspace::Orvane> root;
  QImage target{1512, 870, QImage::Format_ARGB32_Premultiplied};

  Window() {
    static const bool signals = (platform::init_process_signals(), true);
    (void)signals;
    bench::private_config(base);
    fs::create_directories(project);
    std::ofstream(base / "config" / "orvane-ide" / "projects.txt")
        << "* " << project.string() << "\n";
    t = std::make_unique<gui::test::TestApp>();
    t->app().set_asset_source(ui::asset_source());
    w = std::make_unique<gui::test::TestWindow>(bench::open_root(*t, root, std::nullopt));
    w->draw();
    // Past the window's entrance (the rail, the explorer, the empty editor ease in):
    // a settled window, as the user has it when they open an overlay.
    settle();
    bench::repaint(*w, target);
  }
  ~Window() {
    w.reset();
    root = {};
    t.reset();
    fs::remove_all(base);
  }
  void act(const std::function<void(workspace::Orvane&, gui::Window&, Cx&)>& fn) {
    root.update(t->app(), [&](workspace::Orvane& o, Cx& cx) { fn(o, w->window(), cx); });
  }
  // One frame, drawn and repainted. `TestWindow::draw` would go on drawing while an
  // animation asks for frames, and on the frozen test clock an opening animation asks
  // forever: that would time a hundred frames at its first instant.
  void frame() {
    w->window().draw();
    bench::repaint(*w, target);
  }
  // Lets the animations run out and the background work come back, frames and all.
  void settle() { t->advance_clock(gui::milliseconds(1000)); }
};

void BM_SettingsModalFirstFrame(benchmark::State& state) {
  Window win;
  for (auto _ : state) {
    win.act([](auto& o, auto& w, auto& cx) { workspace::toggle_settings(o, w, cx); });
    win.frame();
    state.PauseTiming();
    win.act([](auto& o, auto& w, auto& cx) { workspace::close_settings(o, w, cx); });
    win.settle();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SettingsModalFirstFrame)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)  // each round settles the window again, untimed
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// One keystroke's filter: the query grows by a letter each time, as typed.
void BM_FontFilter2000Families(benchmark::State& state) {
  std::vector<gui::SharedString> families;
  const char* stems[] = {"Noto Sans", "DejaVu", "Liberation", "Source Code", "Fira", "Roboto"};
  for (int i = 0; i < 2000; ++i)
    families.emplace_back(std::string(stems[i % 6]) + " Variant " + std::to_string(i) +
                          (i % 3 == 0 ? " Mono" : ""));
  const std::string typed = "sans variant 1";
  size_t n = 0;
  for (auto _ : state) {
    n = n % typed.size() + 1;
    benchmark::DoNotOptimize(
        workspace::settings_modal::matching_fonts(typed.substr(0, n), families));
  }
}
BENCHMARK(BM_FontFilter2000Families)->Unit(benchmark::kMillisecond);

// The UI thread's part of showing a 4,000 × 4,000 PNG: opening the path (the header
// only) with the frame that starts the decode, then, after the decode ended on the
// background pool, the frame that paints the picture.
void BM_LargePngOpenFrame(benchmark::State& state) {
  Window win;
  const fs::path png = win.project / "large.png";
  {
    QImage image(4000, 4000, QImage::Format_RGB32);
    image.fill(0x3366AA);
    QPainter p(&image);
    p.fillRect(500, 500, 3000, 3000, Qt::yellow);
    p.end();
    image.save(QString::fromStdString(png.string()));
  }
  for (auto _ : state) {
    win.act([&](auto& o, auto& w, auto& cx) { workspace::open_path(o, png, w, cx); });
    win.frame();
    state.PauseTiming();
    win.settle();
    // Forget the picture so that the next round decodes again.
    win.t->app().image_cache().set_budgets(0, gui::ImageCache::kSvgBudget);
    win.t->app().image_cache().set_budgets(gui::ImageCache::kImageBudget,
                                           gui::ImageCache::kSvgBudget);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LargePngOpenFrame)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)  // each round settles the window again, untimed
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_LargePngDecodedFrame(benchmark::State& state) {
  Window win;
  const fs::path png = win.project / "large.png";
  {
    QImage image(4000, 4000, QImage::Format_RGB32);
    image.fill(0x3366AA);
    image.save(QString::fromStdString(png.string()));
  }
  win.act([&](auto& o, auto& w, auto& cx) { workspace::open_path(o, png, w, cx); });
  win.frame();
  while (win.t->app().image_cache().decodes_in_flight() > 0) win.t->run_until_parked();
  win.t->advance_clock(gui::milliseconds(1000));  // past the panel's slide and fade
  // The panel's final size gets its own copy of the picture.
  win.frame();
  while (win.t->app().image_cache().downscales_in_flight() > 0) win.t->run_until_parked();
  for (auto _ : state) {
    // One frame of the window with the picture in it, repainted whole.
    win.w->window().refresh();
    win.w->window().draw();
    QPainter p(&win.target);
    gui::qt::paint_scene(win.w->window().scene(), p);
  }
}
BENCHMARK(BM_LargePngDecodedFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
