// One frame of a 1512 × 870 window holding 60 rows of styled code text and a few
// hundred quads: render, layout, prepaint, paint, and rasterise through QPainter.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "gui/element.h"
#include "gui/qt/painter.h"
#include "gui/test.h"
#include "gui/text.h"

namespace {

using namespace gui;

struct CodeView {
  AnyElement render(Window&, Context<CodeView>&) {
    static const char* kLine =
        "    let value = compute(items.iter().map(|x| x * 2), \"label\"); // note";
    auto root = div()
                    .size_full()
                    .flex()
                    .flex_col()
                    .bg(rgb(0x181918))
                    .font_family("DejaVu Sans Mono")
                    .text_size(px(13))
                    .text_color(rgb(0xEBEBEB));
    // At 14 px each, the 60 rows take 840 of the window's 870 px.
    for (int row = 0; row < 60; ++row) {
      std::string text = std::to_string(row + 1) + kLine;
      std::vector<StyledText::Highlight> hl;
      // Highlights the first 5 of every 9 bytes, and the bound keeps each range inside the text.
      // Row 1 has 71 bytes and gets seven highlights, the last at 54; row 10 has 72 and gets an
      // eighth at 63.
      for (size_t at = 0; at + 8 < text.size(); at += 9) {
        TextStyleRefinement r;
        // The colour depends on the offset alone, so neighbouring highlights differ while rows
        // repeat them: offset 9 adds 873 and gives 0x56A03F.
        r.color = rgb(0x569CD6 + static_cast<uint32_t>(at) * 97);
        hl.push_back({at, at + 5, r});
      }
      auto line = div().flex().flex_row().items_center().h(px(14)).gap(px(4));
      // Four small quads a row make 240 in the frame, with the blue channel running from 0x25 to
      // 0x28.
      for (int q = 0; q < 4; ++q)
        line.child(div().size(px(6)).rounded(px(2)).bg(rgb(0x262625 + q)));
      line.child(div().flex_1().child(StyledText(text).with_highlights(std::move(hl))));
      root.child(std::move(line));
    }
    return root;
  }
};

void BM_WindowFrame(benchmark::State& state) {
  test::TestApp t;
  auto view = t.app().create<CodeView>([](Context<CodeView>&) { return CodeView{}; });
  auto w = t.open_window([&](Window&, App&) { return AnyView(view); }, {1512, 870});
  QImage target(1512, 870, QImage::Format_ARGB32_Premultiplied);
  // Read before the loop, so that shaping done while the window was opened stays out of the count
  // per frame.
  size_t shaped_before = t.app().text_system().shaped_count();
  for (auto _ : state) {
    w.window().refresh();
    w.window().draw();
    // The image is not cleared between frames; the root's full-size background covers what the
    // last one left.
    QPainter p(&target);
    qt::paint_scene(w.window().scene(), p);
  }
  state.counters["shaped_per_frame"] =
      benchmark::Counter(static_cast<double>(t.app().text_system().shaped_count() - shaped_before),
                         benchmark::Counter::kAvgIterations);
  // A plain value taken from the last frame's scene, not an average over the iterations.
  state.counters["primitives"] = static_cast<double>(w.window().scene().primitives.size());
}
BENCHMARK(BM_WindowFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

namespace {
// The same frame without rasterising: where the framework's own time goes.
void BM_WindowFrameWithoutRaster(benchmark::State& state) {
  gui::test::TestApp t;
  auto view = t.app().create<CodeView>([](gui::Context<CodeView>&) { return CodeView{}; });
  auto w = t.open_window([&](gui::Window&, gui::App&) { return gui::AnyView(view); }, {1512, 870});
  // These are the same two calls as in BM_WindowFrame, so the difference between the two times is
  // the cost of the QPainter pass.
  for (auto _ : state) {
    w.window().refresh();
    w.window().draw();
  }
}
BENCHMARK(BM_WindowFrameWithoutRaster)->Unit(benchmark::kMillisecond);
}  // namespace

namespace {
// The visible lines of an editor drawn again unchanged, as every frame of typing does:
// each is a lookup in the text system's cache, coloured code in a plain monospace font.
void BM_ShapeUnchangedCodeLines(benchmark::State& state) {
  gui::test::TestApp t;
  gui::TextSystem& ts = t.app().text_system();
  const gui::Font font{"DejaVu Sans Mono"};
  std::vector<std::pair<std::string, std::vector<gui::TextRun>>> lines;
  for (int row = 0; row < 60; ++row) {
    // The row number makes each text different, so no line can be answered by another's cache
    // entry.
    std::string text = "int function_" + std::to_string(row) +
                       "(int value) { return value * 3 + compute(items[7], \"label\"); }";
    std::vector<gui::TextRun> runs;
    for (size_t at = 0; at < text.size(); at += 9) {
      gui::TextRun run;
      // The last run is cut to what remains, so the lengths add up to the text: 76 bytes give
      // eight runs of 9 and one of 4.
      run.len = std::min<size_t>(9, text.size() - at);
      run.font = font;
      run.color = gui::rgb(0x569CD6 + static_cast<uint32_t>(at) * 97);
      runs.push_back(run);
    }
    lines.emplace_back(std::move(text), std::move(runs));
  }
  // An untimed first pass shapes each line once, so that the timed passes repeat known requests.
  for (const auto& [text, runs] : lines) ts.shape_line(text, 13, runs);
  for (auto _ : state)
    for (const auto& [text, runs] : lines) benchmark::DoNotOptimize(ts.shape_line(text, 13, runs));
  // The inverted rate is the time divided by the lines shaped: a pass of 60 µs over the 60 lines
  // shows as 1 µs.
  state.counters["per_line"] =
      benchmark::Counter(static_cast<double>(state.iterations() * lines.size()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ShapeUnchangedCodeLines)->Unit(benchmark::kMicrosecond);
}  // namespace
