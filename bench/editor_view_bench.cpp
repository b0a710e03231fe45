// The editor view in a 1512 × 870 window: one keystroke's frame (the edit, layout and
// paint, rasterised) in the middle of a 10,000-line C++ file, scrolling it page by page,
// and opening an 8 MiB file up to its first painted frame.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <filesystem>
#include <fstream>
#include <string>

#include "actions.h"
#include "editor/editor.h"
#include "gui/qt/painter.h"
#include "gui/test.h"
#include "workspace/files.h"

namespace {

// C++ source of `lines` lines: functions with loops, strings, comments and numbers.
std::string cpp_source(std::size_t lines) {
  static const char* kBody[] = {
      "// Sums the weights of the items that pass the filter.",
      "static double weigh(const std::vector<Item>& items, int limit) {",
      "  double total = 0.0;  // running sum",
      "  for (std::size_t i = 0; i < items.size(); ++i) {",
      "    if (items[i].weight > limit && items[i].name != \"skip\") {",
      "      total += items[i].weight * 1.5e3 + 0x2A;",
      "    }",
      "  }",
      "  /* a block comment across",
      "     two lines */",
      "  return total;",
      "}",
      "",
  };
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) {
    text += kBody[i % std::size(kBody)];
    text += '\n';
  }
  return text;
}

struct EditorWindow {
  gui::test::TestApp t;
  gui::Entity<editor::Editor> editor;
  std::optional<gui::test::TestWindow> window;
  QImage target{1512, 870, QImage::Format_ARGB32_Premultiplied};

  EditorWindow() {
    static bool registered = [] {
      actions::register_all();
      return true;
    }();
    (void)registered;
    editor::Editor::key_bindings(t.app());
  }
  void show(std::string_view text) {
    editor = t.app().create<editor::Editor>([&](gui::Context<editor::Editor>& cx) {
      return editor::Editor::create(std::filesystem::path("bench.cpp"), text, "/tmp", cx);
    });
    if (!window) {
      window.emplace(t.open_window(
          [this](gui::Window& w, gui::App& app) {
            editor.read(app).focus_handle.focus(w);
            return gui::AnyView(editor);
          },
          {1512, 870}));
    } else {
      window->window().set_root(gui::AnyView(editor));
      editor.read(t.app()).focus_handle.focus(window->window());
    }
  }
  void frame() {
    window->window().draw();
    QPainter p(&target);
    gui::qt::paint_scene(window->window().scene(), p);
  }
};

void BM_EditorKeystrokeFrame(benchmark::State& state) {
  EditorWindow w;
  w.show(cpp_source(10000));
  w.editor.update(w.t.app(), [](editor::Editor& e, gui::Context<editor::Editor>& cx) {
    e.move_cursor({5002, 6}, false, cx);
  });
  w.frame();
  w.frame();
  for (auto _ : state) {
    w.window->window().input_handler()->replace_text_in_range(std::nullopt, "x");
    w.frame();
  }
}
BENCHMARK(BM_EditorKeystrokeFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_EditorScrollPage(benchmark::State& state) {
  EditorWindow w;
  w.show(cpp_source(10000));
  w.frame();
  float page = w.editor.read(w.t.app()).viewport_height;
  for (auto _ : state) {
    w.editor.update(w.t.app(), [&](editor::Editor& e, gui::Context<editor::Editor>& cx) {
      e.scroll_y = e.scroll_y + page > e.max_scroll_y ? 0 : e.scroll_y + page;
      cx.notify();
    });
    w.frame();
  }
}
BENCHMARK(BM_EditorScrollPage)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_EditorOpenLargeFile(benchmark::State& state) {
  auto file = std::filesystem::temp_directory_path() / "orvane-bench-open.cpp";
  {
    std::string text;
    std::string chunk = cpp_source(13);
    while (text.size() + chunk.size() < workspace::kMaxTextFileBytes) text += chunk;
    std::ofstream(file, std::ios::binary) << text;
  }
  EditorWindow w;
  w.show("");
  w.frame();
  for (auto _ : state) {
    auto text = workspace::read_text_file(file);
    if (!text) state.SkipWithError("the file could not be read");
    w.show(*text);
    w.frame();
  }
  std::filesystem::remove(file);
}
BENCHMARK(BM_EditorOpenLargeFile)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
