// The Problems tab with 5,000 diagnostics over 25 files of a project (200 per file, each
// with its source line read from disk once): the frame that draws the tab again, and the
// frame of a wheel scroll through the list.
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
#include "workspace/orvane.h"

namespace {

namespace fs = std::filesystem;
using Cx = gui::Context<workspace::Orvane>;
using workspace::problems::ProblemGroup;

constexpr int kFiles = 25;
constexpr int kPerFile = 200;

// Writes each source file for real, so that the source line of every diagnostic exists on disk.
// Each stream closes at the end of its round, so the text is complete before the groups are
// returned.
std::vector<ProblemGroup> make_groups(const fs::path& project) {
  std::vector<ProblemGroup> groups;
  for (int f = 0; f < kFiles; ++f) {
    ProblemGroup g;
    g.display_path = "src/file_" + std::to_string(f) + ".cpp";
    g.path = project / g.display_path;
    fs::create_directories(g.path.parent_path());
    std::ofstream out(g.path);
    for (int i = 0; i < kPerFile; ++i) {
      out << "  int value_" << i << " = missing_" << i << ";\n";
      lsp::Diagnostic d;
      // Every third diagnostic is an error: i = 0, 3, ..., 198 gives 67 errors and 133 warnings
      // per file.
      d.severity = i % 3 == 0 ? lsp::DiagnosticSeverity::Error : lsp::DiagnosticSeverity::Warning;
      // Line numbers count from zero, so diagnostic i points at the i-th line written to this
      // file.
      d.range.start = {uint32_t(i), lsp::Utf16Column{14}};
      d.range.end = {uint32_t(i), lsp::Utf16Column{22}};
      d.message = "use of undeclared identifier 'missing_" + std::to_string(i) + "'";
      d.source = "clang";
      // Counted before the push below, which moves `d` away.
      g.error_count += d.severity == lsp::DiagnosticSeverity::Error;
      g.diagnostics.push_back(std::move(d));
    }
    groups.push_back(std::move(g));
  }
  return groups;
}

// A window whose whole content is the Problems tab of a root view.
struct ProblemsHost {
  gui::Entity<workspace::Orvane> root;
  std::vector<ProblemGroup> groups;
  // The panel is a method of the root view and wants that view's own context, hence the nested
  // update. The groups stay owned by this host and outlive each frame.
  gui::AnyElement render(gui::Window& window, gui::Context<ProblemsHost>& cx) {
    return root.update(cx.app(), [&](workspace::Orvane& o, Cx& ocx) {
      return gui::AnyElement(gui::div().size_full().flex().flex_col().child(
          o.render_problems_panel(1, groups, window, ocx)));
    });
  }
};

struct ProblemsWindow {
  fs::path base =
      fs::temp_directory_path() / ("orvane-bench-problems-" + std::to_string(::getpid()));
  std::unique_ptr<gui::test::TestApp> t;
  std::unique_ptr<gui::test::TestWindow> w;
  gui::Entity<ProblemsHost> host;
  QImage target{1512, 870, QImage::Format_ARGB32_Premultiplied};

  ProblemsWindow() {
    // A static, because the library constructs this window again for every repetition while the
    // signal set-up is per process.
    static const bool signals = (platform::init_process_signals(), true);
    (void)signals;
    // Must come before the app and the root view are created, so that they already see the private
    // XDG_CONFIG_HOME.
    bench::private_config(base);
    const fs::path project = base / "project";
    std::vector<ProblemGroup> groups = make_groups(project);
    t = std::make_unique<gui::test::TestApp>();
    t->app().set_asset_source(ui::asset_source());
    w = std::make_unique<gui::test::TestWindow>(t->open_window(
        [&](gui::Window& win, gui::App& app) {
          auto root = app.create<workspace::Orvane>(
              [&](Cx& cx) { return workspace::Orvane(project, win, cx); });
          host = app.create<ProblemsHost>([&](gui::Context<ProblemsHost>&) {
            return ProblemsHost{root, std::move(groups)};
          });
          return gui::AnyView(host);
        },
        {1512, 870}));
    // Finishes queued work and moves the test clock on by a second, then draws once untimed: the
    // benchmarks look up the list's bounds straight after construction.
    t->run_until_parked();
    t->advance_clock(gui::milliseconds(1000));
    w->draw();
  }
  // The members would otherwise be destroyed only after this body, with the folder already deleted
  // under a live app. The window and the entity handle go before the app they belong to.
  ~ProblemsWindow() {
    w.reset();
    host = {};
    t.reset();
    fs::remove_all(base);
  }
  void redraw() {
    // Marks the host as changed, so that the draw has a view to render again.
    host.update(t->app(), [](ProblemsHost&, auto& cx) { cx.notify(); });
    w->window().draw();
    bench::repaint(*w, target);
  }
};

void BM_ProblemsListFrame(benchmark::State& state) {
  ProblemsWindow win;
  if (!win.w->bounds_of("problems-list")) state.SkipWithError("the list is not drawn");
  for (auto _ : state) win.redraw();
}
BENCHMARK(BM_ProblemsListFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_ProblemsListScrollFrame(benchmark::State& state) {
  ProblemsWindow win;
  if (!win.w->bounds_of("problems-list")) state.SkipWithError("the list is not drawn");
  const gui::Point over = win.w->center_of("problems-list");
  float step = 120;
  int moves = 0;
  for (auto _ : state) {
    // Moves 1 to 199 scroll by +120, moves 200 to 399 by -120, and so on, so a long run doesn't
    // push against one end throughout.
    if (++moves % 200 == 0) step = -step;
    win.w->window().dispatch_mouse(
        gui::ScrollWheelEvent{over, gui::ScrollDelta{gui::ScrollDelta::Pixels, {0, step}}, {}});
    // No notify here, unlike redraw(): the frame shows only what the wheel event itself changed.
    win.w->window().draw();
    bench::repaint(*win.w, win.target);
  }
}
BENCHMARK(BM_ProblemsListScrollFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
