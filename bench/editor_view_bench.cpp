// The editor view in a 1512 × 870 window: one keystroke's frame (the edit, layout and
// paint, rasterised) in the middle of a 10,000-line C++ file, scrolling it page by page,
// and opening an 8 MiB file up to its first painted frame; then the same for files of
// one long line (minified JavaScript, JSON, prose) of 29 KB, 118 KB and 4 MiB.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <filesystem>
#include <fstream>
#include <string>

#include "editor/editor.h"
#include "editor_window.h"
#include "gui/qt/painter.h"
#include "gui/test.h"
#include "workspace/files.h"

namespace {

using bench::EditorWindow;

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

void BM_EditorKeystrokeFrame(benchmark::State& state) {
  EditorWindow w;
  w.show(cpp_source(10000));
  w.editor.update(w.t.app(), [](editor::Editor& e, gui::Context<editor::Editor>& cx) {
    move_cursor(e, {5002, 6}, false, cx);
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

// One line of about `bytes` bytes: minified JavaScript (with a few non-ASCII strings),
// a JSON array of records, or prose, by the file's extension.
std::string one_line(std::size_t bytes, std::string_view extension) {
  static const char* kJs[] = {
      "var a%=function(e,t){return e&&e.__esModule?e:{default:e}};",
      "Object.defineProperty(t%,\"value\",{enumerable:!0,get:function(){return n[0x1f]}});",
      "for(var r%=0,o=[];r<e.length;r++)o.push(\"caf\u00e9 \u2192 \"+e[r]*1.5e3);",
      "if(typeof s%==\"object\"&&s!==null){s.x=(s.y||[]).map(function(i){return i+1})}",
      "/* keep */let q%=/[a-z]+\\d*/g,w=`tpl ${q}`;class K% extends Array{static m(){}}",
  };
  static const char* kJson[] = {
      "{\"id\":%,\"name\":\"item %\",\"tags\":[\"a\",\"b\"],\"price\":12.5,\"ok\":true},",
  };
  static const char* kText[] = {
      "The quick brown fox % jumps over the lazy dog, and then it runs away again. ",
  };
  std::string out = extension == ".json" ? "[" : "";
  for (std::size_t n = 0; out.size() < bytes; ++n) {
    std::string piece = extension == ".js"     ? kJs[n % std::size(kJs)]
                        : extension == ".json" ? kJson[0]
                                               : kText[0];
    std::string number = std::to_string(n);
    for (std::size_t at; (at = piece.find('%')) != std::string::npos;) piece.replace(at, 1, number);
    out += piece;
  }
  if (extension == ".json") out.back() = ']';
  return out;
}

// The sizes and kinds of the one-line files; the argument packs the size index and the
// extension index.
constexpr std::size_t kLineBytes[] = {29 * 1000, 118 * 1000, std::size_t{4} << 20};
constexpr const char* kLineKinds[] = {".js", ".json", ".txt"};

void long_line_args(benchmark::internal::Benchmark* b) {
  for (int size = 0; size < 3; ++size)
    for (int kind = 0; kind < 3; ++kind) b->Args({size, kind});
  b->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
}

std::string long_line_label(const benchmark::State& state) {
  auto bytes = kLineBytes[state.range(0)];
  std::string size = bytes >= (1u << 20) ? std::to_string(bytes >> 20) + " MiB"
                                         : std::to_string(bytes / 1000) + " KB";
  return size + " " + kLineKinds[state.range(1)];
}

// From reading the file to its first painted frame.
void BM_LongLineOpen(benchmark::State& state) {
  std::string extension = kLineKinds[state.range(1)];
  auto file = std::filesystem::temp_directory_path() / ("orvane-bench-line" + extension);
  std::ofstream(file, std::ios::binary) << one_line(kLineBytes[state.range(0)], extension);
  EditorWindow w;
  w.show("");
  w.frame();
  for (auto _ : state) {
    auto text = workspace::read_text_file(file);
    if (!text) state.SkipWithError("the file could not be read");
    w.show(*text, file.string());
    w.frame();
  }
  state.SetLabel(long_line_label(state));
  std::filesystem::remove(file);
}
BENCHMARK(BM_LongLineOpen)->Apply(long_line_args);

// A character typed in the middle of the line, with its frame.
void BM_LongLineKeystroke(benchmark::State& state) {
  std::string extension = kLineKinds[state.range(1)];
  std::string text = one_line(kLineBytes[state.range(0)], extension);
  EditorWindow w;
  w.show(text, "bench" + extension);
  w.editor.update(w.t.app(), [&](editor::Editor& e, gui::Context<editor::Editor>& cx) {
    move_cursor(e, {0, text.size() / 2}, false, cx);
  });
  w.frame();
  w.frame();
  for (auto _ : state) {
    w.window->window().input_handler()->replace_text_in_range(std::nullopt, "x");
    w.frame();
  }
  state.SetLabel(long_line_label(state));
}
BENCHMARK(BM_LongLineKeystroke)->Apply(long_line_args);

// Scrolling sideways a view's width a frame, across the whole line and back to its start.
void BM_LongLineScrollSideways(benchmark::State& state) {
  std::string extension = kLineKinds[state.range(1)];
  EditorWindow w;
  w.show(one_line(kLineBytes[state.range(0)], extension), "bench" + extension);
  w.frame();
  for (auto _ : state) {
    w.editor.update(w.t.app(), [&](editor::Editor& e, gui::Context<editor::Editor>& cx) {
      float step = 1200;
      e.scroll_x = e.scroll_x + step > e.max_scroll_x ? 0 : e.scroll_x + step;
      cx.notify();
    });
    w.frame();
  }
  state.SetLabel(long_line_label(state));
}
BENCHMARK(BM_LongLineScrollSideways)->Apply(long_line_args);

}  // namespace
