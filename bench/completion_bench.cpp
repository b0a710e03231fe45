// The completion menu and ghost text on a keystroke: ranking 10,000 items against a
// typed prefix (and refiltering an open menu of them), one frame of the editor with the
// popup open in a 1512 × 870 window (fading in, and settled), and re-checking a shown suggestion as
// a character of it is typed.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <string>
#include <vector>

#include "editor/complete.h"
#include "editor/completion.h"
#include "editor/editor.h"
#include "editor/ghost.h"
#include "editor_window.h"
#include "gui/qt/painter.h"
#include "gui/test.h"
#include "platform/process_clock.h"
#include "repaint.h"

namespace {

// Items named like a large library's symbols: words joined by "_" and in camel case.
std::vector<lsp::CompletionItem> library_items(std::size_t n) {
  static const char* kWords[] = {"get",   "set",    "value", "buffer", "line", "count", "string",
                                 "parse", "render", "item",  "text",   "node", "find",  "range"};
  std::vector<lsp::CompletionItem> items;
  items.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::string label = kWords[i % 14];
    label += (i % 3 == 0) ? "_" : "";
    std::string second = kWords[(i / 14) % 14];
    if (i % 3 != 0) second[0] = static_cast<char>(second[0] - 'a' + 'A');
    label += second + std::to_string(i);
    items.push_back(editor::complete::plain_item(label, lsp::CompletionKind::Function));
    items.back().raw = lsp::Json::object();
  }
  return items;
}

void BM_RankTenThousandItems(benchmark::State& state) {
  auto items = library_items(10000);
  for (auto _ : state) benchmark::DoNotOptimize(editor::completion::rank_items(items, "getli"));
}
BENCHMARK(BM_RankTenThousandItems)->Unit(benchmark::kMillisecond);

void BM_RefilterOpenMenuOfTenThousand(benchmark::State& state) {
  auto menu =
      editor::completion::CompletionMenu::create({0, 0}, library_items(10000), "g", false, {});
  const char* queries[] = {"ge", "get", "getl", "get"};
  std::size_t i = 0;
  gui::Instant now{};
  for (auto _ : state) {
    now += gui::milliseconds(200);
    menu.refilter(queries[i++ % 4], now);
    menu.advance(now + gui::milliseconds(200));
  }
}
BENCHMARK(BM_RefilterOpenMenuOfTenThousand)->Unit(benchmark::kMillisecond);

// The editor of a 2000-line file in the bench window.
struct CompletionWindow : bench::EditorWindow {
  CompletionWindow() {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "  int value_" + std::to_string(i) + " = get();\n";
    show(text);
  }
};

// Frames of the popup stepping its selection; `settled` lets the opening fade end first,
// as it has on every keystroke after the first.
void popup_frames(benchmark::State& state, bool settled) {
  CompletionWindow w;
  w.editor.update(w.t.app(), [](editor::Editor& e, gui::Context<editor::Editor>& cx) {
    move_cursor(e, {20, 0}, false, cx);
    auto items = library_items(10000);
    for (std::size_t i = 0; i < items.size(); i += 7) {
      items[i].detail = "int (int a, int b)";
      items[i].documentation = "Returns the **value** of the item at `a`.";
    }
    e.completion =
        editor::completion::CompletionMenu::create({20, 0}, std::move(items), "", false, cx.now());
    cx.notify();
  });
  w.frame();
  if (settled) {
    w.t.advance_clock(gui::milliseconds(400));
    w.frame();
  }
  std::size_t step = 0;
  for (auto _ : state) {
    w.editor.update(w.t.app(), [&](editor::Editor& e, gui::Context<editor::Editor>& cx) {
      move_completion_selection(e, ++step % 2 ? 1 : -1, cx);
    });
    w.frame();
  }
}

void BM_PopupFrame(benchmark::State& state) {
  popup_frames(state, false);
}
BENCHMARK(BM_PopupFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PopupFrameSettled(benchmark::State& state) {
  popup_frames(state, true);
}
BENCHMARK(BM_PopupFrameSettled)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The presents of a caret's slide after a key typed into an open menu, the frames a
// keystroke costs beside its echo: each repaints the caret's few pixels, under the popup.
// Every item matches what is typed, so the menu's rows stay as they are.
void BM_CaretSlideStepsUnderMenu(benchmark::State& state) {
  CompletionWindow w;
  w.editor.update(w.t.app(), [](editor::Editor& e, gui::Context<editor::Editor>& cx) {
    move_cursor(e, {20, 0}, false, cx);
    std::vector<lsp::CompletionItem> items;
    for (int i = 0; i < 200; ++i)
      items.push_back(editor::complete::plain_item(std::string(48, 'g') + std::to_string(i),
                                                   lsp::CompletionKind::Function));
    e.completion =
        editor::completion::CompletionMenu::create({20, 0}, std::move(items), "", false, cx.now());
    cx.notify();
  });
  w.frame();
  w.t.advance_clock(gui::milliseconds(400));
  w.frame();
  gui::Window& win = w.window->window();
  int steps = 0, frames = 0;
  std::size_t typed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    gui::Keystroke key = *gui::Keystroke::parse(typed++ % 80 < 40 ? "g" : "backspace");
    if (key.key == "g") key.key_char = "g";
    win.dispatch_key_down(gui::KeyDownEvent{key, false});
    w.t.app().run_until_parked();
    win.draw();
    bench::repaint(*w.window, w.target);
    if (!w.editor.read(w.t.app()).completion) state.SkipWithError("the menu closed");
    const uint64_t drawn = win.frames_drawn();
    state.ResumeTiming();
    for (int i = 0; i < 4; ++i) {
      // One frame a step, as the program's frame pace draws them.
      w.t.app().advance_clock(gui::milliseconds(16));
      w.t.app().run_until_parked();
      if (win.needs_redraw()) win.draw_changes();
      bench::repaint(*w.window, w.target);
      ++steps;
    }
    frames += int(win.frames_drawn() - drawn);
  }
  state.counters["frames"] = double(frames) / std::max(steps, 1);
  state.counters["steps"] =
      benchmark::Counter(steps, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CaretSlideStepsUnderMenu)->Unit(benchmark::kMicrosecond);

// A root holding the editor as a cached view, as the workspace's panes do.
struct CachedEditorRoot {
  gui::Entity<editor::Editor> editor;
  gui::AnyElement render(gui::Window&, gui::Context<CachedEditorRoot>&) {
    return gui::div().size_full().child(gui::ViewElement(gui::AnyView(editor).cached()));
  }
};

// The frames of the menu's own motion (here its highlight's slide after the selection
// moved), which no notify asks for: the window builds them every 16 ms for a while after
// most keys. Timed: the frames' build, not their painting.
void BM_MenuMotionFrame(benchmark::State& state) {
  CompletionWindow w;
  auto root = w.t.app().create<CachedEditorRoot>(
      [&](gui::Context<CachedEditorRoot>&) { return CachedEditorRoot{w.editor}; });
  w.window->window().set_root(gui::AnyView(root));
  w.editor.update(w.t.app(), [](editor::Editor& e, gui::Context<editor::Editor>& cx) {
    move_cursor(e, {20, 0}, false, cx);
    e.completion = editor::completion::CompletionMenu::create({20, 0}, library_items(2000), "",
                                                              false, cx.now());
    cx.notify();
  });
  w.frame();
  w.t.advance_clock(gui::milliseconds(400));
  w.frame();
  gui::Window& win = w.window->window();
  std::size_t step = 0;
  const uint64_t drawn = win.frames_drawn();
  for (auto _ : state) {
    if (step++ % 6 == 0) {
      state.PauseTiming();
      w.editor.update(w.t.app(), [&](editor::Editor& e, gui::Context<editor::Editor>& cx) {
        move_completion_selection(e, step % 12 == 1 ? 1 : -1, cx);
      });
      win.draw();
      state.ResumeTiming();
    }
    w.t.advance_clock(gui::milliseconds(16));
    win.draw();
  }
  // The clock's advance draws the frames asked for until none is: many a step.
  state.counters["frames"] = benchmark::Counter(static_cast<double>(win.frames_drawn() - drawn),
                                                benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MenuMotionFrame)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The menu's motion frames as the program shows them: built, and their damage painted into
// the window's image as its presents paint it, with the window's clear colour. Arg 0: the
// highlight's glide after the selection moved; 1: rows entering and leaving as the typed
// word filters the list (every other key takes a letter back). "pool_switches" counts the
// times Qt's pooled threads were switched to a frame, "pixels" the pixels a frame repainted.
void BM_MenuMotionFramePainted(benchmark::State& state) {
  const bool filtering = state.range(0) == 1;
  CompletionWindow w;
  auto root = w.t.app().create<CachedEditorRoot>(
      [&](gui::Context<CachedEditorRoot>&) { return CachedEditorRoot{w.editor}; });
  gui::Window& win = w.window->window();
  win.set_root(gui::AnyView(root));
  QImage target(1512, 870, QImage::Format_RGB32);
  const QColor clear(0x1e, 0x1e, 0x1e);
  double pixels = 0, frames = 0;
  bool counting = false;
  w.window->platform().on_present = [&](const gui::Scene& scene, const gui::Damage& damage) {
    QPainter p(&target);
    gui::qt::paint_scene(scene, p, &damage.rects, clear);
    if (!counting) return;
    ++frames;
    for (const gui::Bounds& b : damage.rects) pixels += double(b.size.width * b.size.height);
  };
  // A word inside the line, where the popup's sides fall between pixels, and items of which
  // some have documentation, which the popup's height follows as the selection moves.
  w.editor.update(w.t.app(), [](editor::Editor& e, gui::Context<editor::Editor>& cx) {
    move_cursor(e, {20, 7}, false, cx);
    auto items = library_items(2000);
    for (std::size_t i = 0; i < items.size(); i += 3) {
      items[i].detail = "int (int a, int b)";
      items[i].documentation = "Returns the **value** of the item at `a`.";
    }
    e.completion =
        editor::completion::CompletionMenu::create({20, 7}, std::move(items), "", false, cx.now());
    cx.notify();
  });
  gui::App& app = w.t.app();
  // One frame a step, as the program's frame pace draws them.
  const auto step_clock = [&] {
    app.advance_clock(gui::milliseconds(16));
    app.run_until_parked();
    if (win.needs_redraw()) win.draw_changes();
  };
  // The first frame lays the editor out; the popup stands at its word from the second,
  // and has faded in when the steps begin.
  win.draw();
  w.t.advance_clock(gui::milliseconds(400));
  win.draw();
  const char* queries[] = {"get", "set", "value", "set"};
  std::size_t step = 0;
  const long switches = platform::thread_switches("Thread (pooled)");
  for (auto _ : state) {
    if (step++ % 12 == 0) {
      state.PauseTiming();
      counting = false;
      w.editor.update(w.t.app(), [&](editor::Editor& e, gui::Context<editor::Editor>& cx) {
        if (filtering)
          e.completion->refilter(queries[(step / 12) % 4], cx.now());
        else
          move_completion_selection(e, step % 24 == 1 ? 1 : -1, cx);
        cx.notify();
      });
      app.run_until_parked();
      win.draw_changes();
      counting = true;
      state.ResumeTiming();
    }
    step_clock();
  }
  // The processor time of a motion frame, built and painted.
  state.counters["frame"] =
      benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["pixels"] = pixels / std::max(1.0, frames);
  state.counters["pool_switches"] =
      double(platform::thread_switches("Thread (pooled)") - switches) / std::max(1.0, frames);
}
BENCHMARK(BM_MenuMotionFramePainted)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The same frame without a menu, the part of BM_PopupFrame that is not the popup's.
void BM_FrameWithoutPopup(benchmark::State& state) {
  CompletionWindow w;
  w.editor.update(w.t.app(), [](editor::Editor& e, gui::Context<editor::Editor>& cx) {
    move_cursor(e, {20, 0}, false, cx);
  });
  w.frame();
  for (auto _ : state) {
    w.editor.update(w.t.app(),
                    [](editor::Editor&, gui::Context<editor::Editor>& cx) { cx.notify(); });
    w.frame();
  }
}
BENCHMARK(BM_FrameWithoutPopup)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_GhostRevalidateOnKeystroke(benchmark::State& state) {
  CompletionWindow w;
  const std::string suggestion(400, 'x');
  for (auto _ : state) {
    state.PauseTiming();
    w.editor.update(w.t.app(), [&](editor::Editor& e, gui::Context<editor::Editor>& cx) {
      move_cursor(e, {1000, 2}, false, cx);
      set_suggestion(e, suggestion, false, cx);
      e.buffer.insert({1000, 2}, "x");
      e.cursor = e.anchor = {1000, 3};
    });
    state.ResumeTiming();
    w.editor.update(w.t.app(), [](editor::Editor& e, gui::Context<editor::Editor>& cx) {
      schedule_suggestion(e, cx);
    });
    state.PauseTiming();
    w.editor.update(w.t.app(), [](editor::Editor& e, gui::Context<editor::Editor>&) {
      e.buffer.delete_range({{1000, 2}, {1000, 3}});
    });
    state.ResumeTiming();
  }
}
BENCHMARK(BM_GhostRevalidateOnKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace
