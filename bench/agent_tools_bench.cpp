// The agent's search and find_files over a copy of /usr/include, beside ripgrep doing
// the same work on one thread. Run: build/bench/orvane_bench --benchmark_filter=Agent
// (bench/agent_search_vs_rg.sh runs the regular-expression searches in turns).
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

// Regular expressions whose matches hold plain pieces ("stack", "_until") and that match
// fewer lines than the tool's cap, so the whole tree is read.
constexpr const char* kExpressions[] = {"sig[a-z]+stack\\b", "\\bstd::[a-z_]+_until\\b"};

// The copied tree, made on first use and removed when the benchmarks end;
// ORVANE_BENCH_TREE names a tree to use as it is.
const fs::path& tree() {
  static const fs::path root = [] {
    if (const char* given = std::getenv("ORVANE_BENCH_TREE")) return fs::path(given);
    fs::path dir =
        fs::temp_directory_path() / ("orvane-bench-include-" + std::to_string(::getpid()));
    fs::copy("/usr/include", dir, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    std::atexit([] {
      std::error_code ec;
      if (!std::getenv("ORVANE_BENCH_TREE")) fs::remove_all(tree(), ec);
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

// Prints once per pattern whether both tools found the same lines.
void compare_once(const char* pattern, bool regex) {
  static std::set<std::string> done;
  if (!done.insert(pattern).second || !rg()) return;
  auto ours = ai::tools::search(tree(), pattern, {}, {}, false);
  std::set<std::string> a = places(ours ? *ours : "", true);
  std::set<std::string> b =
      places(run_rg({"-j1", "-i", "-n", "--no-heading", regex ? "-e" : "-F", pattern, "."}), false);
  std::fprintf(stderr, "search \"%s\": %zu lines, rg %zu lines, %s\n", pattern, a.size(), b.size(),
               a == b ? "the same lines" : "DIFFERENT lines");
}

void AgentSearchLiteral(benchmark::State& state) {
  tree();
  compare_once(kLiteral, false);
  for (auto _ : state) {
    auto r = ai::tools::search(tree(), kLiteral, {}, {}, false);
    benchmark::DoNotOptimize(r);
  }
}

// The expression given by the argument, case ignored as the tool does by default.
void AgentSearchRegex(benchmark::State& state) {
  const char* pattern = kExpressions[state.range(0)];
  tree();
  compare_once(pattern, true);
  for (auto _ : state) {
    auto r = ai::tools::search(tree(), pattern, {}, {}, false);
    benchmark::DoNotOptimize(r);
  }
  state.SetLabel(pattern);
}

void AgentSearchRegexRipgrep(benchmark::State& state) {
  if (!rg()) {
    state.SkipWithError("rg is missing (the ripgrep package); nothing to compare with");
    return;
  }
  const char* pattern = kExpressions[state.range(0)];
  tree();
  for (auto _ : state)
    benchmark::DoNotOptimize(run_rg({"-j1", "-i", "-n", "--no-heading", "-e", pattern, "."}));
  state.SetLabel(pattern);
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
BENCHMARK(AgentSearchRegex)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(AgentSearchRegexRipgrep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(AgentFindFiles)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(AgentFindFilesWholeTree)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(AgentFindFilesRipgrep)->Unit(benchmark::kMillisecond)->MinTime(1.0);
