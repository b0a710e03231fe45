// The Problems tab with 5,000 diagnostics in 50 files, each row with its source line:
// the frame after new diagnostics arrive, which rebuilds the list, and the frame of a
// wheel scroll through it. Only the rows near the view are built either way. The panel's
// fade-in ends before anything is timed, and the servers' messages are written
// beforehand: reading them is timed, writing them is not.
#include <benchmark/benchmark.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gui/test.h"
#include "lsp/server.h"
#include "lsp/transport.h"
#include "private_config.h"
#include "repaint.h"
#include "ui/assets.h"
#include "window_fixture.h"
#include "workspace/bottom_panel/panel_state.h"
#include "workspace/bottom_panel/root.h"
#include "workspace/opening.h"
#include "workspace/servers/lsp_host.h"
#include "workspace/servers/root.h"

namespace {

namespace fs = std::filesystem;
using Cx = gui::Context<workspace::Orvane>;
using workspace::bottom_panel::BottomTab;

constexpr int kFiles = 50;
constexpr int kPerFile = 100;

fs::path source_file(const fs::path& project, int i) {
  return project / ("module_" + std::to_string(i / 10)) / ("file_" + std::to_string(i) + ".py");
}

// The diagnostics of one file as its server publishes them: one per line, every third
// with a detail line and every fifth with a related place.
lsp::Json publish(const fs::path& file, int round) {
  lsp::Json diagnostics = lsp::Json::array();
  for (int line = 0; line < kPerFile; ++line) {
    std::string message = "Name \"value_" + std::to_string(line) + "\" is not defined";
    if (line % 3 == 0)
      message += "\n  it is used before any assignment (round " + std::to_string(round) + ")";
    lsp::Json d = {{"range",
                    {{"start", {{"line", line}, {"character", 4}}},
                     {"end", {{"line", line}, {"character", 11}}}}},
                   {"severity", line % 4 == 0 ? 1 : 2},
                   {"source", "checker"},
                   {"code", "undefined-name"},
                   {"message", message}};
    if (line % 5 == 0)
      d["relatedInformation"] = {{{"location",
                                   {{"uri", "file://" + file.string()},
                                    {"range",
                                     {{"start", {{"line", 0}, {"character", 0}}},
                                      {"end", {{"line", 0}, {"character", 1}}}}}}},
                                  {"message", "first defined here"}}};
    diagnostics.push_back(std::move(d));
  }
  return {{"jsonrpc", "2.0"},
          {"method", "textDocument/publishDiagnostics"},
          {"params", {{"uri", "file://" + file.string()}, {"diagnostics", diagnostics}}}};
}

struct ProblemsWindow {
  fs::path base =
      fs::temp_directory_path() / ("orvane-bench-problems-" + std::to_string(::getpid()));
  fs::path project = base / "project";
  std::unique_ptr<gui::test::TestApp> t;
  std::unique_ptr<gui::test::TestWindow> w;
  gui::Entity<workspace::Orvane> root;
  std::optional<gui::Entity<lsp::LanguageServer>> server;
  // Two rounds of each file's diagnostics, published in turn.
  std::vector<lsp::Json> messages;
  QImage target{1512, 870, QImage::Format_ARGB32_Premultiplied};

  ProblemsWindow() {
    bench::private_config(base);
    for (int i = 0; i < kFiles; ++i) {
      const fs::path file = source_file(project, i);
      fs::create_directories(file.parent_path());
      std::ofstream out(file);
      for (int line = 0; line < kPerFile; ++line)
        out << "    value_" << line << " = compute(" << line << ")\n";
    }
    t = std::make_unique<gui::test::TestApp>();
    t->app().set_asset_source(ui::asset_source());
    w = std::make_unique<gui::test::TestWindow>(bench::open_root(*t, root, project));
    t->run_until_parked();
    // Opening a file gives the project its language server, whose diagnostics are then
    // published by hand.
    update([&](workspace::Orvane& o, gui::Window& win, Cx& cx) {
      (void)workspace::open_path(o, source_file(project, 0), win, cx);
    });
    t->run_until_parked();
    for (const auto& s : workspace::servers::registry(root.read(t->app())).servers()) server = s;
    if (!server) return;
    publish_all(0);
    update([](workspace::Orvane& o, gui::Window& win, Cx& cx) {
      workspace::bottom_panel::select_bottom_tab(o, BottomTab::Problems, win, cx);
    });
    t->advance_clock(gui::milliseconds(1000));
    w->draw();
    // The body fades in from its first frame: a frozen clock would redraw it each round.
    t->advance_clock(gui::milliseconds(1000));
    w->draw();
    for (int i = 0; i < kFiles; ++i)
      for (int round = 0; round < 2; ++round)
        messages.push_back(publish(source_file(project, i), round + 1));
  }
  ~ProblemsWindow() {
    w.reset();
    server.reset();
    root = {};
    t.reset();
    fs::remove_all(base);
  }
  template <class F>
  void update(F fn) {
    root.update(t->app(), [&](workspace::Orvane& o, Cx& cx) { fn(o, w->window(), cx); });
  }
  void publish_one(lsp::Json message) {
    server->update(t->app(), [&](lsp::LanguageServer& s, gui::Context<lsp::LanguageServer>& cx) {
      if (auto event = s.handle_message(lsp::transport::Incoming{std::move(message)}))
        cx.emit(std::move(*event));
    });
  }
  void publish_all(int round) {
    for (int i = 0; i < kFiles; ++i) publish_one(publish(source_file(project, i), round));
    t->run_until_parked();
  }
  size_t diagnostics() const {
    if (!server) return 0;
    size_t n = 0;
    for (const auto& [path, list] : server->read(t->app()).diagnostics()) n += list.size();
    return n;
  }
};

bool ready(ProblemsWindow& win, benchmark::State& state) {
  if (win.diagnostics() == size_t(kFiles * kPerFile) && win.w->bounds_of("problems-list"))
    return true;
  state.SkipWithError("the problems list is not shown");
  return false;
}

void BM_ProblemsListFrame(benchmark::State& state) {
  ProblemsWindow win;
  if (!ready(win, state)) return;
  size_t round = 0;
  for (auto _ : state) {
    // One file's diagnostics change, a file after another, each time with other messages;
    // the redraw they schedule is the frame, and it rebuilds the list.
    state.PauseTiming();
    const size_t file = round % kFiles, turn = (round / kFiles) % 2;
    lsp::Json message = win.messages[file * 2 + turn];
    ++round;
    const uint64_t frames = win.w->window().frames_drawn();
    state.ResumeTiming();
    win.publish_one(std::move(message));
    win.t->advance_clock(gui::milliseconds(100));
    if (win.w->window().frames_drawn() == frames) {
      state.SkipWithError("new diagnostics drew no frame");
      return;
    }
    bench::repaint(*win.w, win.target);
  }
}
BENCHMARK(BM_ProblemsListFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_ProblemsScrollFrame(benchmark::State& state) {
  ProblemsWindow win;
  if (!ready(win, state)) return;
  const gui::Point over = win.w->center_of("problems-list");
  bench::scroll_frames(state, *win.w, win.target, over, 400);
}
BENCHMARK(BM_ProblemsScrollFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
