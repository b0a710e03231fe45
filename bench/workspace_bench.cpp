// The workspace root view: building it with 10 projects and a restored session of 50
// tabs (1,000-line files) up to its first painted frame, and opening one more
// 10,000-line file through `open_path` up to its painted frame.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "gui/qt/painter.h"
#include "gui/test.h"
#include "private_config.h"
#include "window_fixture.h"
#include "workspace/facts.h"
#include "workspace/opening.h"
#include "workspace/project.h"

namespace {

namespace fs = std::filesystem;

std::string text_of(size_t lines) {
  std::string s;
  for (size_t i = 0; i < lines; ++i)
    s += "Line " + std::to_string(i) + " of a plain text file with some words in it.\n";
  return s;
}

// Ten project folders with five 1,000-line files each, listed in projects.txt and
// session.json under a private config folder.
struct Fixture {
  fs::path base = fs::temp_directory_path() / ("orvane-bench-ws-" + std::to_string(::getpid()));
  Fixture() {
    bench::private_config(base);
    const std::string text = text_of(1000);
    std::string list;
    std::string session =
        R"({"zoom": 100, "panel_open": true, "assistant_open": false, "projects": [)";
    for (int p = 0; p < 10; ++p) {
      const fs::path root = base / ("project" + std::to_string(p));
      fs::create_directories(root);
      list += (p == 0 ? "* " : "") + root.string() + "\n";
      session += std::string(p ? "," : "") + R"({"root": ")" + root.string() + R"(", "files": [)";
      for (int f = 0; f < 5; ++f) {
        const fs::path file = root / ("file" + std::to_string(f) + ".txt");
        std::ofstream(file) << text;
        session += std::string(f ? "," : "") + R"({"path": ")" + file.string() +
                   R"(", "row": 500, "col": 3})";
      }
      session += R"(], "active_file": null, "expanded": []})";
    }
    session += "]}";
    std::ofstream(base / "config" / "orvane-ide" / "projects.txt") << list;
    std::ofstream(base / "config" / "orvane-ide" / "session.json") << session;
    std::ofstream(base / "big.txt") << text_of(10000);
  }
  ~Fixture() { fs::remove_all(base); }
};

struct Workspace {
  gui::test::TestApp t;
  gui::Entity<workspace::Orvane> root;
  QImage target{1512, 870, QImage::Format_ARGB32_Premultiplied};

  gui::Window* win = nullptr;

  // Opens the window and paints its first frame. The test window's own drawing would
  // also wait for the background work (the projects' git summaries), which the first
  // frame does not need.
  void build() {
    win = bench::open_root_window(t.app(), root, std::nullopt, {1512, 870});
    win->draw();
    paint();
  }
  void paint() {
    QPainter p(&target);
    gui::qt::paint_scene(win->scene(), p);
  }
};

void BM_WorkspaceRestoreToFirstFrame(benchmark::State& state) {
  Fixture fixture;
  // Timed by hand: building and tearing down the application around each start is
  // not part of the figure.
  for (auto _ : state) {
    auto ws = std::make_unique<Workspace>();
    const auto start = std::chrono::steady_clock::now();
    ws->build();
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (workspace::projects(ws->root.read(ws->t.app())).size() != 10)
      state.SkipWithError("no projects");
  }
}
BENCHMARK(BM_WorkspaceRestoreToFirstFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_WorkspaceOpenPathToFrame(benchmark::State& state) {
  Fixture fixture;
  Workspace ws;
  ws.build();
  const fs::path big = fixture.base / "big.txt";
  for (auto _ : state) {
    std::optional<workspace::Tab> tab;
    ws.root.update(ws.t.app(), [&](workspace::Orvane& o, gui::Context<workspace::Orvane>& cx) {
      tab = workspace::open_path(o, big, *ws.win, cx);
    });
    ws.win->draw();
    ws.paint();
    state.PauseTiming();
    if (!tab) state.SkipWithError("the file did not open");
    ws.root.update(ws.t.app(), [&](workspace::Orvane& o, gui::Context<workspace::Orvane>& cx) {
      if (tab) workspace::close_editor(o, *tab, *ws.win, cx);
    });
    tab.reset();
    ws.t.run_until_parked();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_WorkspaceOpenPathToFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
