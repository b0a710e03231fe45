// Line diff of two 5,000-line files that differ by 50 scattered changes (lines edited,
// inserted and removed), and GNU diff run on the same pair of files for comparison.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>

#include "platform/process.h"
#include "text/diff.h"

namespace fs = std::filesystem;

namespace {

// Two benchmarks diff the same pair of generated texts: one calls text::diff_lines in this
// process, the other writes the pair to a temporary folder and starts diff on it. The second time
// therefore also covers starting a process and reading the files.
constexpr int kLines = 5000;
constexpr int kChanges = 50;

// Code-like lines with some repeats (blank lines, closing braces), as real files have.
std::string source_line(int i) {
  switch (i % 7) {
    case 0:
      return "";
    case 3:
      return "    }";
    default:
      return "    result_" + std::to_string(i) + " = transform(input[" + std::to_string(i % 97) +
             "], options);";
  }
}

std::pair<std::string, std::string> file_pair() {
  // A fixed seed and raw generator output, which the standard defines exactly, give the same edits
  // on every run.
  std::mt19937 rng(42);
  std::string old_text, new_text;
  int stride = kLines / kChanges;
  for (int i = 0; i < kLines; ++i) {
    std::string line = source_line(i);
    old_text += line + "\n";
    if (i % stride != stride / 2) {
      new_text += line + "\n";
      continue;
    }
    switch (rng() % 3) {
      case 0:
        new_text += line + " // edited\n";
        break;
      case 1:
        new_text += line + "\n    inserted_" + std::to_string(i) + "();\n";
        break;
      default:
        break;  // removed
    }
  }
  return {old_text, new_text};
}

const std::pair<std::string, std::string>& texts() {
  // Built on the first call, which both benchmarks make before their loops, so generation is not
  // timed.
  static const auto pair = file_pair();
  return pair;
}

void BM_DiffLines(benchmark::State& state) {
  const auto& [old_text, new_text] = texts();
  std::size_t changed = 0;
  for (auto _ : state) {
    text::LineDiff d = text::diff_lines(old_text, new_text);
    changed = d.added + d.removed;
    benchmark::DoNotOptimize(d.lines.data());
  }
  state.counters["added_plus_removed"] = static_cast<double>(changed);
}

void BM_GnuDiff(benchmark::State& state) {
  fs::path dir = fs::temp_directory_path() / ("orvane-diff-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const auto& [old_text, new_text] = texts();
  // Each temporary stream closes at the end of its statement, so both files are complete before
  // diff starts.
  std::ofstream(dir / "old") << old_text;
  std::ofstream(dir / "new") << new_text;
  platform::SpawnOptions options;
  options.argv = {"diff", (dir / "old").string(), (dir / "new").string()};
  for (auto _ : state) {
    Result<platform::Output> out = platform::run(options);
    if (!out.ok()) {
      state.SkipWithError("GNU diff could not be started");
      // Leaves only the loop, so the folder is still removed below.
      break;
    }
    benchmark::DoNotOptimize(out->out.data());
  }
  fs::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_DiffLines)->Unit(benchmark::kMillisecond);
// Wall time, because diff works in a child process whose processor time is not counted here.
BENCHMARK(BM_GnuDiff)->Unit(benchmark::kMillisecond)->UseRealTime();
