// One typed character in the middle of a 1,000,000-line buffer together with the undo
// snapshot taken before it, as the editor does it: the snapshot joins an undo stack of
// at most 500 entries (the oldest dropped), then the character is inserted. The median
// of the single keystrokes is reported as "median_us".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "text/buffer.h"

namespace {

constexpr std::size_t kLines = 1'000'000;
constexpr std::size_t kUndoLimit = 500;

std::string million_lines() {
  std::string text;
  text.reserve(kLines * 40);
  for (std::size_t i = 0; i < kLines; ++i)
    text +=
        "    let value_" + std::to_string(i) + " = compute(value, " + std::to_string(i) + ");\n";
  return text;
}

void BM_InsertCharWithSnapshot(benchmark::State& state) {
  text::Buffer live = text::Buffer::from_text(million_lines());
  std::deque<text::BufferSnapshot> undo;
  std::vector<double> micros;
  text::BufferPos cursor{kLines / 2, 4};
  std::uint64_t revision = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    undo.push_back({live, cursor, cursor, revision});
    if (undo.size() > kUndoLimit) undo.pop_front();
    cursor = live.insert(cursor, "x");
    ++revision;
    auto end = std::chrono::steady_clock::now();
    micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    // Keep the line from growing without bound, outside the measured keystroke.
    if (cursor.column > 200) {
      state.PauseTiming();
      live.line_mut(cursor.line).erase(4, cursor.column - 4);
      cursor.column = 4;
      state.ResumeTiming();
    }
  }
  std::nth_element(micros.begin(), micros.begin() + micros.size() / 2, micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["chunks"] = static_cast<double>(live.chunks().size());
}

}  // namespace

BENCHMARK(BM_InsertCharWithSnapshot)->Unit(benchmark::kMicrosecond)->Iterations(5000);
