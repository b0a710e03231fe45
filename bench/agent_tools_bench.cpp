// The agent's search and find_files over a copy of /usr/include, beside ripgrep doing
// the same work on one thread. Run: build/bench/orvane_bench --benchmark_filter=Agent
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "ai/tools/glob.h"
#include "ai/tools/search.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace {

// Found in a few dozen lines, fewer than the tool's cap, so the whole tree is read.
constexpr const char* kLiteral = "sigaltstack";

// The copied tree, made on first use and removed when the benchmarks end.
const fs::path& tree() {
  static const fs::path root = [] {
    fs::path dir =
        fs::temp_directory_path() / ("orvane-bench-include-" + std::to_string(::getpid()));
    fs::copy("/usr/include", dir, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(tree(), ec);
    });
    return dir;
  }();
  return root;
}

std::optional<fs::path> rg() {
  static const std::optional<fs::path> found =
      platform::find_on_path("rg", std::getenv("PATH") ?: "");
  return found;
}

std::string run_rg(std::vector<std::string> args) {
  platform::SpawnOptions o;
  o.argv = {rg()->string()};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.cwd = tree();
  auto out = platform::run(o);
  return out ? out->out : "";
}

// "path:line" of each result line of either tool.
std::set<std::string> places(const std::string& text, bool ours) {
  std::set<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("… ")) continue;
    if (!ours && line.starts_with("./")) line = line.substr(2);
    size_t first = line.find(':');
    size_t second = line.find(':', first + 1);
    out.insert(line.substr(0, second));
  }
  return out;
}

void compare_once() {
  static bool done = false;
  if (done || !rg()) return;
  done = true;
  auto ours = ai::tools::search(tree(), kLiteral, {}, {}, false);
  std::set<std::string> a = places(ours ? *ours : "", true);
  std::set<std::string> b =
      places(run_rg({"-j1", "-i", "-F", "-n", "--no-heading", kLiteral, "."}), false);
  std::fprintf(stderr, "search \"%s\": %zu lines, rg %zu lines, %s\n", kLiteral, a.size(), b.size(),
               a == b ? "the same lines" : "DIFFERENT lines");
}

void AgentSearchLiteral(benchmark::State& state) {
  tree();
  compare_once();
  for (auto _ : state) {
    auto r = ai::tools::search(tree(), kLiteral, {}, {}, false);
    benchmark::DoNotOptimize(r);
  }
}

void AgentSearchRipgrep(benchmark::State& state) {
  if (!rg()) {
    state.SkipWithError("rg is missing (the ripgrep package); nothing to compare with");
    return;
  }
  tree();
  for (auto _ : state) benchmark::DoNotOptimize(run_rg({"-j1", "-i", "-F", kLiteral, "."}));
}

void AgentFindFiles(benchmark::State& state) {
  tree();
  for (auto _ : state) {
    auto r = ai::tools::find_files(tree(), "**/*.h", std::nullopt);
    benchmark::DoNotOptimize(r);
  }
}

// A pattern that matches a few files, so the whole tree is walked.
void AgentFindFilesWholeTree(benchmark::State& state) {
  tree();
  for (auto _ : state) {
    auto r = ai::tools::find_files(tree(), "**/stdio.h", std::nullopt);
    benchmark::DoNotOptimize(r);
  }
}

void AgentFindFilesRipgrep(benchmark::State& state) {
  if (!rg()) {
    state.SkipWithError("rg is missing (the ripgrep package); nothing to compare with");
    return;
  }
  tree();
  for (auto _ : state) benchmark::DoNotOptimize(run_rg({"--files", "-g", "*.h", "-j1", "."}));
}

}  // namespace

BENCHMARK(AgentSearchLiteral)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(AgentSearchRipgrep)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(AgentFindFiles)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(AgentFindFilesWholeTree)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(AgentFindFilesRipgrep)->Unit(benchmark::kMillisecond)->MinTime(1.0);
