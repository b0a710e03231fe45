// What a frame costs when little changes in a 1512 × 870 window: a cached child view of
// 2,000 rows beside a sibling that changes every frame (the cached view replayed, only the
// sibling's rectangle repainted), and an idle focused editor on a 10,000-line file over
// ten seconds of caret blinks, drawn and repainted as the platform would.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <filesystem>
#include <string>

#include "actions/register.h"
#include "editor/facts.h"
#include "editor/operations.h"
#include "gui/element.h"
#include "gui/qt/painter.h"
#include "gui/test.h"
#include "repaint.h"

namespace {

using namespace gui;

using bench::repaint;

struct Rows {
  int renders = 0;
  AnyElement render(Window&, Context<Rows>&) {
    ++renders;
    auto list = div().size_full().flex().flex_col().overflow_hidden().text_size(px(12));
    for (int i = 0; i < 2000; ++i) {
      list.child(div()
                     .h(px(14))
                     .flex()
                     .flex_row()
                     .gap(px(4))
                     .child(div().size(px(6)).bg(rgb(0x333433)))
                     .child(gui::text("row " + std::to_string(i) + " of the cached list")));
    }
    return list;
  }
};

struct Ticker {
  int frame = 0;
  AnyElement render(Window&, Context<Ticker>&) {
    float x = static_cast<float>(frame % 100);
    return div().size_full().relative().child(
        div().absolute().left(px(x)).top(px(20)).size(px(40)).bg(rgb(0x569CD6)));
  }
};

struct Split {
  Entity<Rows> rows;
  Entity<Ticker> ticker;
  AnyElement render(Window&, Context<Split>&) {
    return div()
        .size_full()
        .flex()
        .flex_row()
        .bg(rgb(0x181918))
        .text_color(rgb(0xEBEBEB))
        .child(div().w(px(1000)).h_full().child(ViewElement(AnyView(rows).cached())))
        .child(div().flex_1().h_full().child(ViewElement(AnyView(ticker))));
  }
};

void BM_CachedViewSiblingFrame(benchmark::State& state) {
  test::TestApp t;
  auto rows = t.app().create<Rows>([](Context<Rows>&) { return Rows{}; });
  auto ticker = t.app().create<Ticker>([](Context<Ticker>&) { return Ticker{}; });
  auto split = t.app().create<Split>([&](Context<Split>&) { return Split{rows, ticker}; });
  auto w = t.open_window([&](Window&, App&) { return AnyView(split); }, {1512, 870});
  QImage target(1512, 870, QImage::Format_ARGB32_Premultiplied);
  w.draw();
  int renders_before = rows.read(t.app()).renders;
  for (auto _ : state) {
    ticker.update(t.app(), [](Ticker& tk, Context<Ticker>& cx) {
      ++tk.frame;
      cx.notify();
    });
    w.window().draw();
    repaint(w, target);
  }
  state.counters["row_renders"] = rows.read(t.app()).renders - renders_before;
  state.counters["primitives"] = static_cast<double>(w.window().scene().primitives.size());
}
BENCHMARK(BM_CachedViewSiblingFrame)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

std::string source_lines(size_t lines) {
  std::string text;
  for (size_t i = 0; i < lines; ++i) {
    text += "  total += weigh(items[" + std::to_string(i) + "], limit);  // running sum\n";
  }
  return text;
}

// Ten seconds of an idle focused editor: every frame the caret blink asks for is drawn and
// its damage repainted. The process CPU time per iteration is the figure.
void BM_IdleFocusedEditorTenSeconds(benchmark::State& state) {
  static bool registered = [] {
    actions::register_all();
    return true;
  }();
  (void)registered;
  test::TestApp t;
  editor::key_bindings(t.app());
  auto ed =
      editor::new_editor(t.app(), std::filesystem::path("idle.cpp"), source_lines(10000), "/tmp");
  auto w = t.open_window(
      [&](Window& win, App& app) {
        editor::focus_handle_of(ed.read(app)).focus(win);
        return editor::view_of(ed);
      },
      {1512, 870});
  QImage target(1512, 870, QImage::Format_ARGB32_Premultiplied);
  w.draw();
  int presented = 0;
  double damaged = 0;
  for (auto _ : state) {
    int before = w.platform().presented;
    for (int ms = 0; ms < 10000; ms += 10) {
      t.app().advance_clock(milliseconds(10));
      t.app().run_until_parked();
      if (w.window().needs_redraw()) {
        w.window().draw();
        repaint(w, target);
        for (auto& b : w.platform().damage) damaged += b.size.width * b.size.height;
      }
    }
    presented += w.platform().presented - before;
  }
  state.counters["frames"] = benchmark::Counter(presented, benchmark::Counter::kAvgIterations);
  state.counters["damaged_px_per_frame"] = presented ? damaged / presented : 0;
}
BENCHMARK(BM_IdleFocusedEditorTenSeconds)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(3);

}  // namespace
