// The editor's hot paths on a 100,000-line file. Typing one character in the middle
// goes through the whole edit path (the text-input operation, the undo snapshot, the
// buffer change and the after-edit step); each keystroke is its own undo step, as when
// the user pauses between keys. Find compiles the query and collects the matches of
// the whole file, a literal and a regular expression, and the find bar's "marker" in a
// 200,000-line text where one line in twenty holds it (bench/big_files.sh's file), afresh
// and as the last key typed (where "marke" matched). Medians
// are "median_us" / "ms".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/typing.h"

namespace {

constexpr std::size_t kLines = 100'000;

std::string file_text() {
  std::string text;
  text.reserve(kLines * 48);
  for (std::size_t i = 0; i < kLines; ++i)
    text +=
        "    let value_" + std::to_string(i) + " = compute(value, " + std::to_string(i) + ");\n";
  return text;
}

double median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

void BM_TypeCharInTheMiddle(benchmark::State& state) {
  gui::App app;
  app.use_manual_clock();
  auto editor = app.create<editor::Editor>([](gui::Context<editor::Editor>& cx) {
    return editor::Editor::create(std::filesystem::path("main.rs"), file_text(), "/project", cx);
  });
  editor.update(app, [](editor::Editor& e, auto& cx) {
    move_cursor(e, {kLines / 2, 4}, false, cx);
  });
  std::vector<double> micros;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    editor.update(
        app, [](editor::Editor& e, auto& cx) { replace_text_in_range(e, std::nullopt, "x", cx); });
    auto end = std::chrono::steady_clock::now();
    micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    state.PauseTiming();
    app.advance_clock(gui::milliseconds(1000));
    editor.update(app, [](editor::Editor& e, auto& cx) {
      if (e.cursor.column > 200) {
        e.anchor = {e.cursor.line, 4};
        insert_text(e, "", editor::EditKind::Deleting, cx);
      }
    });
    state.ResumeTiming();
  }
  state.counters["median_us"] = median(std::move(micros));
  state.counters["undo_steps"] = static_cast<double>(editor.read(app).undo_stack.size());
}

void find_whole_file(benchmark::State& state, const std::string& query,
                     editor::find::FindOptions options, const std::string& whole = file_text()) {
  text::Buffer text = text::Buffer::from_text(whole);
  std::vector<double> millis;
  std::size_t found = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto pattern = editor::find::Pattern::compile(query, options);
    found = editor::find::collect_matches(*pattern, text, editor::find::kMatchLimit).size();
    auto end = std::chrono::steady_clock::now();
    millis.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  state.counters["ms"] = median(std::move(millis));
  state.counters["matches"] = static_cast<double>(found);
}

void BM_FindLiteral(benchmark::State& state) {
  find_whole_file(state, "compute(value, 4242)", {});
}

void BM_FindRegex(benchmark::State& state) {
  find_whole_file(state, "value_\\d+9 = compute", {.regular_expression = true});
}

std::string sparse_marker_text() {
  std::string text;
  for (std::size_t i = 0; i < 200'000; ++i)
    text += "  value_" + std::to_string(i) + (i % 20 == 0 ? " = marker(" : " = other(") +
            std::to_string(i % 1000) + ");\n";
  return text;
}

void BM_FindSparseMarker(benchmark::State& state) {
  find_whole_file(state, "marker", {}, sparse_marker_text());
}

// The find bar's last key: "marker" searched where "marke" matched.
void BM_FindSparseMarkerTypedOn(benchmark::State& state) {
  const text::Buffer text = text::Buffer::from_text(sparse_marker_text());
  const auto earlier = editor::find::collect_matches(*editor::find::Pattern::compile("marke", {}),
                                                     text, editor::find::kMatchLimit);
  std::size_t found = 0;
  for (auto _ : state) {
    auto pattern = editor::find::Pattern::compile("marker", {});
    found =
        editor::find::collect_matches_narrowed(*pattern, text, earlier, editor::find::kMatchLimit)
            .size();
  }
  state.counters["matches"] = static_cast<double>(found);
}

}  // namespace

BENCHMARK(BM_TypeCharInTheMiddle)->Unit(benchmark::kMicrosecond)->Iterations(3000);
BENCHMARK(BM_FindLiteral)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FindRegex)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FindSparseMarker)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FindSparseMarkerTypedOn)->Unit(benchmark::kMillisecond);
