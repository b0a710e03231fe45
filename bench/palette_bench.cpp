// The command palette: ranking 60,000 project paths against a query as every keystroke
// does (the rows of files mode, cut to 200), for a whole query and for one typed letter
// by letter, beside `fzf --filter` (Debian package fzf) ranking the same paths
// (bench/palette_vs_fzf.sh runs the two in turns); listing a 100,000-file tree as the background
// walk does (compare with `rg --files -j1` on the tree it prints); and the window's frame after a
// keystroke in the open palette.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "gui/test.h"
#include "platform/process.h"
#include "private_config.h"
#include "repaint.h"
#include "ui/assets.h"
#include "ui/widgets.h"
#include "window_fixture.h"
#include "workspace/init.h"
#include "workspace/palette/palette.h"

namespace {

namespace fs = std::filesystem;

// Relative paths shaped like a large source tree: nested modules, mixed names.
std::vector<std::string> synthetic_paths(size_t count) {
  static const char* kDirs[] = {"src", "lib", "tests", "packages", "tools", "docs"};
  static const char* kParts[] = {"core", "net",    "ui",     "render", "parser", "storage",
                                 "http", "config", "editor", "util",   "model",  "view"};
  static const char* kExts[] = {".rs", ".ts", ".cpp", ".h", ".md", ".json", ".py"};
  std::vector<std::string> out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    std::string p = kDirs[i % 6];
    p += "/" + std::string(kParts[(i / 6) % 12]) + "_" + std::to_string(i % 97);
    if (i % 3 == 0) p += "/" + std::string(kParts[(i / 72) % 12]);
    p += "/" + std::string(kParts[(i / 5) % 12]) + "_file_" + std::to_string(i) + kExts[i % 7];
    out.push_back(std::move(p));
  }
  return out;
}

workspace::palette::FileList sixty_thousand_paths() {
  auto files = std::make_shared<std::vector<workspace::palette::FileEntry>>();
  for (std::string& p : synthetic_paths(60000))
    files->push_back(workspace::palette::FileEntry{fs::path("/project") / p, std::move(p)});
  return files;
}

void BM_PaletteRank60kPaths(benchmark::State& state, const char* query) {
  const workspace::palette::FileList list = sixty_thousand_paths();
  const std::vector<fs::path> open{"/project/src/core_0/core_file_0.rs"};
  size_t rows = 0;
  for (auto _ : state) {
    auto result = workspace::palette::file_rows(query, open, fs::path("/project"), list);
    rows = result.size();
    benchmark::DoNotOptimize(result);
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK_CAPTURE(BM_PaletteRank60kPaths, one_letter, "e")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PaletteRank60kPaths, word, "parser")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PaletteRank60kPaths, scattered, "srcuifile12")->Unit(benchmark::kMillisecond);

// The same paths and query through `fzf --filter`, read from a file, its output read
// whole. "matches" is the number of lines it printed.
void BM_FzfFilter60kPaths(benchmark::State& state, const char* query) {
  if (!platform::find_on_path("fzf", std::getenv("PATH") ?: ""))
    return state.SkipWithError("fzf is missing (the fzf package); nothing to compare with");
  const fs::path list =
      fs::temp_directory_path() / ("orvane-bench-fzf-" + std::to_string(::getpid()) + ".txt");
  {
    std::ofstream out(list);
    for (const std::string& p : synthetic_paths(60000)) out << p << '\n';
  }
  platform::SpawnOptions o;
  o.argv = {"sh", "-c", "exec fzf --filter \"$0\" < \"$1\"", query, list.string()};
  size_t lines = 0;
  for (auto _ : state) {
    auto r = platform::run(o);
    if (!r) {
      state.SkipWithError("fzf did not run");
      break;
    }
    lines = static_cast<size_t>(std::count(r->out.begin(), r->out.end(), '\n'));
  }
  fs::remove(list);
  state.counters["matches"] = static_cast<double>(lines);
}
BENCHMARK_CAPTURE(BM_FzfFilter60kPaths, one_letter, "e")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The query typed one letter at a time, as the palette ranks it: each keystroke after
// the first scores only what the one before matched. "per_key" is the time of one.
void BM_PaletteRank60kPathsTyping(benchmark::State& state) {
  const workspace::palette::FileList list = sixty_thousand_paths();
  const std::vector<fs::path> open{"/project/src/core_0/core_file_0.rs"};
  const std::string query = "srcuifile12";
  for (auto _ : state) {
    workspace::palette::FileNarrowing narrowing;
    for (size_t n = 1; n <= query.size(); ++n) {
      auto rows = workspace::palette::file_rows(std::string_view(query).substr(0, n), open,
                                                fs::path("/project"), list, &narrowing);
      benchmark::DoNotOptimize(rows);
    }
  }
  state.counters["per_key"] = benchmark::Counter(
      static_cast<double>(query.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PaletteRank60kPathsTyping)->Unit(benchmark::kMillisecond);

// A tree of 100,000 files in 1,000 folders, made once per run; ORVANE_BENCH_LIST_TREE
// names another one.
fs::path hundred_thousand_files() {
  static const fs::path tree = [] {
    if (const char* other = std::getenv("ORVANE_BENCH_LIST_TREE")) return fs::path(other);
    fs::path to = fs::temp_directory_path() / "orvane-bench-palette-tree";
    if (!fs::exists(to / ".complete")) {
      fs::remove_all(to);
      for (int d = 0; d < 1000; ++d) {
        const fs::path folder = to / ("m" + std::to_string(d % 20)) / ("d" + std::to_string(d));
        fs::create_directories(folder);
        for (int f = 0; f < 100; ++f) std::ofstream(folder / ("f" + std::to_string(f) + ".txt"));
      }
      std::ofstream(to / ".complete");
    }
    return to;
  }();
  return tree;
}

void BM_PaletteList100kFiles(benchmark::State& state) {
  const fs::path tree = hundred_thousand_files();
  size_t listed = 0;
  for (auto _ : state) {
    auto files = workspace::palette::list_project_files(tree, 200000);
    listed = files.size();
    benchmark::DoNotOptimize(files);
  }
  state.counters["files"] = static_cast<double>(listed);
  state.SetLabel(tree.string());
}
BENCHMARK(BM_PaletteList100kFiles)->Unit(benchmark::kMillisecond)->Iterations(5);

// The window with the palette open on a project of 5,000 files; each step types or
// erases one letter and draws the frame.
void BM_PaletteKeystrokeFrame(benchmark::State& state) {
  const fs::path base =
      fs::temp_directory_path() / ("orvane-bench-palette-" + std::to_string(::getpid()));
  bench::private_config(base);
  const fs::path project = base / "project";
  for (const std::string& relative : synthetic_paths(5000)) {
    const fs::path p = project / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
  }
  auto t = std::make_unique<gui::test::TestApp>();
  t->app().set_asset_source(ui::asset_source());
  ui::init_widgets(t->app());
  workspace::init(t->app());
  gui::Entity<workspace::Orvane> root;
  auto w = std::make_unique<gui::test::TestWindow>(bench::open_root(*t, root, project));
  QImage target{1512, 870, QImage::Format_ARGB32_Premultiplied};
  w->simulate_keystrokes("ctrl-p");
  t->run_until_parked();
  w->simulate_input("pars");
  t->advance_clock(gui::milliseconds(500));
  w->draw();
  if (!workspace::palette::state(root.read(t->app())).palette)
    state.SkipWithError("the palette did not open");
  bool erase = false;
  for (auto _ : state) {
    if ((erase = !erase)) {
      w->simulate_keystrokes("backspace");
    } else {
      w->simulate_input("s");
    }
    w->draw();
    bench::repaint(*w, target);
  }
  w.reset();
  root = {};
  t.reset();
  fs::remove_all(base);
}
BENCHMARK(BM_PaletteKeystrokeFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
