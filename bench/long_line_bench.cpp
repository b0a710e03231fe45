// One line of N characters without a space (a minified file, a base64 blob), laid out
// and painted in a window of 800 × 600 as a selectable paragraph (a reply, tool output)
// and as a text element (a label, a problem's message). The line is new in every frame,
// so nothing comes from the caches. The time of a frame should not grow with N.
#include <benchmark/benchmark.h>

#include <QImage>

#include <string>

#include "gui/element.h"
#include "gui/test.h"
#include "repaint.h"
#include "ui/selectable/element.h"

namespace {

// A line of letters and digits: no place where a word may end.
std::string unbroken_line(std::size_t length) {
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string text(length, 'a');
  for (std::size_t i = 0; i < length; ++i) text[i] = kAlphabet[(i * 7) % (sizeof(kAlphabet) - 1)];
  return text;
}

struct Page {
  ui::selectable::TextSelection selection;
  gui::SharedString text;
  bool selectable = true;
  gui::AnyElement render(gui::Window&, gui::Context<Page>&) {
    selection.begin_frame();
    gui::Div body = gui::div().size_full().p(gui::px(20)).text_size(gui::px(14)).overflow_hidden();
    if (selectable) {
      body.child(ui::selectable::selection_container(selection).child(
          ui::selectable::SelectableText("line", text, selection)));
    } else {
      body.child(gui::text(text));
    }
    return body;
  }
};

void draw_long_line(benchmark::State& state, bool selectable) {
  gui::test::TestApp t;
  const std::string line = unbroken_line(static_cast<std::size_t>(state.range(0)));
  auto page = t.app().create<Page>([&](gui::Context<Page>&) {
    return Page{ui::selectable::TextSelection(), gui::SharedString(line), selectable};
  });
  auto w = t.open_window([&](gui::Window&, gui::App&) { return gui::AnyView(page); });
  QImage target(800, 600, QImage::Format_ARGB32_Premultiplied);
  std::size_t frame = 0;
  for (auto _ : state) {
    std::string next = line;
    const std::string mark = std::to_string(++frame);
    next.replace(0, mark.size(), mark);
    page.update(t.app(), [&](Page& p, gui::Context<Page>& cx) {
      p.text = gui::SharedString(next);
      cx.notify();
    });
    w.draw();
    bench::repaint(w, target);
  }
  state.SetComplexityN(state.range(0));
}

void BM_LongLineSelectable(benchmark::State& state) {
  draw_long_line(state, true);
}

void BM_LongLineText(benchmark::State& state) {
  draw_long_line(state, false);
}

}  // namespace

BENCHMARK(BM_LongLineSelectable)
    ->Arg(6'000)
    ->Arg(60'000)
    ->Arg(600'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongLineText)->Arg(6'000)->Arg(60'000)->Arg(600'000)->Unit(benchmark::kMillisecond);
