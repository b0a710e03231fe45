// The project walk and the project-wide replace: a search of a literal over a copy of
// /usr/include (every file read, fewer matches than the cap), and a replace of 1,000
// matches in 200 unopened files through the workspace.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "actions/actions.h"
#include "gui/test.h"
#include "workspace/orvane.h"
#include "workspace/project_search/replace.h"
#include "workspace/project_search/walk.h"

namespace {

namespace fs = std::filesystem;

// A copy of /usr/include, made once per run; ORVANE_BENCH_TREE names another tree.
fs::path include_copy() {
  static const fs::path copy = [] {
    if (const char* tree = std::getenv("ORVANE_BENCH_TREE")) return fs::path(tree);
    fs::path to = fs::temp_directory_path() / "orvane-bench-include";
    if (!fs::exists(to / ".complete")) {
      fs::remove_all(to);
      std::error_code ec;
      fs::copy("/usr/include", to, fs::copy_options::recursive | fs::copy_options::copy_symlinks,
               ec);
      std::ofstream(to / ".complete");
    }
    return to;
  }();
  return copy;
}

void BM_ProjectSearchUsrInclude(benchmark::State& state) {
  const fs::path tree = include_copy();
  size_t found = 0;
  for (auto _ : state) {
    auto matches = workspace::project_search::walk_files(
        tree, "pthread_mutex_consistent", workspace::project_search::kSearchMatchLimit);
    found = matches.size();
    benchmark::DoNotOptimize(matches);
  }
  state.counters["matches"] = static_cast<double>(found);
  if (found == 0 || found >= workspace::project_search::kSearchMatchLimit)
    state.SkipWithError("the literal should match a few lines");
}
BENCHMARK(BM_ProjectSearchUsrInclude)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// 200 files of five matching lines each in one project, none open.
struct ReplaceFixture {
  fs::path base =
      fs::temp_directory_path() / ("orvane-bench-replace-" + std::to_string(::getpid()));
  std::vector<fs::path> files;
  ReplaceFixture() {
    static bool registered = [] {
      actions::register_all();
      return true;
    }();
    (void)registered;
    fs::create_directories(base / "config" / "orvane-ide");
    ::setenv("XDG_CONFIG_HOME", (base / "config").c_str(), 1);
    const fs::path root = base / "project";
    std::ofstream(base / "config" / "orvane-ide" / "projects.txt") << "* " << root.string() << "\n";
    std::string text;
    for (int line = 0; line < 40; ++line)
      text += line % 8 == 0 ? "  value = alpha_token + other;\n"
                            : "  unrelated = something_else(with, arguments);\n";
    for (int i = 0; i < 200; ++i) {
      const fs::path file =
          root / ("dir" + std::to_string(i % 10)) / ("f" + std::to_string(i) + ".c");
      fs::create_directories(file.parent_path());
      std::ofstream(file) << text;
      files.push_back(file);
    }
  }
  ~ReplaceFixture() { fs::remove_all(base); }
};

void BM_ProjectReplace1000MatchesIn200Files(benchmark::State& state) {
  ReplaceFixture fixture;
  gui::test::TestApp t;
  gui::Entity<workspace::Orvane> root;
  gui::WindowOptions options;
  options.bounds = gui::Bounds{{0, 0}, {1200, 800}};
  gui::Window* win = *t.app().open_window(options, [&](gui::Window& w, gui::App& app) {
    root = app.create<workspace::Orvane>([&](gui::Context<workspace::Orvane>& cx) {
      return workspace::Orvane(std::nullopt, w, cx);
    });
    return gui::AnyView(root);
  });
  t.run_until_parked();
  // Each pass turns the text into the other one, so the files never need restoring.
  const char* from = "alpha_token";
  const char* to = "omega_token";
  size_t replaced = 0;
  for (auto _ : state) {
    root.update(t.app(), [&](workspace::Orvane& o, gui::Context<workspace::Orvane>& cx) {
      replaced = workspace::project_search::apply_replacement(o, from, to, fixture.files, *win, cx)
                     .replaced;
    });
    state.PauseTiming();
    t.run_until_parked();
    std::swap(from, to);
    state.ResumeTiming();
  }
  if (replaced != 1000) state.SkipWithError("expected 1,000 replacements");
}
BENCHMARK(BM_ProjectReplace1000MatchesIn200Files)->Unit(benchmark::kMillisecond);

}  // namespace
