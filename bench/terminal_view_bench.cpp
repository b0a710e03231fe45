// The terminal view under load.
//
// FullChangeFrame: a 200 × 60 grid whose every cell changes before each frame (a
// full-screen program redrawing), the frame laid out, built and painted with Qt; the
// median frame must stay within 4 ms.
//
// CatInView: a real shell cats a 64 MiB file while the view draws at 60 frames a
// second, against the same bytes fed to the terminal alone (ratio at most 1.5); one key
// pressed during the flood must reach the program on the terminal within 50 ms.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "actions/register.h"
#include "gui/qt/painter.h"
#include "gui/test.h"
#include "terminal/terminal.h"
#include "terminal/view.h"
#include "terminal_probe.h"

namespace {

using Clock = std::chrono::steady_clock;
using Term = terminal::Terminal;

// A window showing one shell-less terminal, sized for `rows` × `cols` cells.
struct TerminalWindow {
  gui::test::TestApp t;
  gui::Entity<Term> term;
  std::optional<gui::test::TestWindow> window;
  QImage target;

  TerminalWindow(int rows, int cols) {
    static bool registered = [] {
      actions::register_all();
      return true;
    }();
    (void)registered;
    auto m = terminal::grid_metrics(16, t.app().text_system());
    gui::Size size{cols * m.cell_width + 20.5f, rows * m.line_height + 20.5f};
    target = QImage(int(size.width), int(size.height), QImage::Format_ARGB32_Premultiplied);
    window.emplace(t.open_window(
        [this](gui::Window& w, gui::App& app) {
          term = app.create<Term>([](gui::Context<Term>&) { return Term("/tmp"); });
          term.read(app).focus_handle.focus(w);
          return gui::AnyView(term);
        },
        size));
    frame();
  }
  template <class F>
  void update(F&& fn) {
    term.update(t.app(), [&](Term& term, gui::Context<Term>& cx) {
      fn(term);
      cx.notify();
    });
  }
  void frame() {
    t.run_until_parked();
    window->window().draw();
    QPainter p(&target);
    gui::qt::paint_scene(window->window().scene(), p);
  }
};

// A whole screen of coloured text, different for each `n`.
std::string full_screen(int rows, int cols, int n) {
  std::string out = "\x1b[H";
  for (int r = 0; r < rows; ++r) {
    out += "\x1b[" + std::to_string(r + 1) + ";1H";
    for (int c = 0; c < cols; c += 10) {
      out += "\x1b[38;5;" + std::to_string((n + r + c) % 200 + 16) + "m";
      if ((r + c + n) % 3 == 0) out += "\x1b[44m";
      for (int k = 0; k < 10; ++k) out += char('a' + (n + r + c + k) % 26);
      out += "\x1b[0m";
    }
  }
  return out;
}

void BM_TerminalViewFullChangeFrame(benchmark::State& state) {
  constexpr int kRows = 60, kCols = 200;
  TerminalWindow w(kRows, kCols);
  if (w.term.read(w.t.app()).screen().rows() != kRows ||
      w.term.read(w.t.app()).screen().cols() != kCols) {
    state.SkipWithError("the window does not hold a 200 x 60 grid");
    return;
  }
  std::vector<double> ms;
  int n = 0;
  for (auto _ : state) {
    std::string screen = full_screen(kRows, kCols, ++n);
    auto start = Clock::now();
    w.update([&](Term& t) { t.feed_output(screen); });
    w.frame();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    ms.push_back(seconds * 1e3);
  }
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms.empty() ? 0 : ms[ms.size() / 2];
}
BENCHMARK(BM_TerminalViewFullChangeFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

// A 64 MiB file of text lines with some colour, made once.
const std::filesystem::path& cat_file() {
  static const std::filesystem::path path = [] {
    auto p =
        std::filesystem::temp_directory_path() / ("orvane-bench-cat-" + std::to_string(::getpid()));
    std::ofstream out(p, std::ios::binary);
    std::string line;
    for (size_t written = 0; written < (size_t{64} << 20); written += line.size()) {
      line = "cat line " + std::to_string(written) + " with \x1b[32mgreen\x1b[0m and plain words\n";
      out << line;
    }
    return p;
  }();
  return path;
}

// The file as the terminal receives it through the pseudo-terminal (LF as CR LF).
const std::string& cat_bytes() {
  static const std::string bytes = [] {
    std::ifstream in(cat_file(), std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), {});
    std::string out;
    out.reserve(raw.size() + raw.size() / 16);
    for (char c : raw) {
      if (c == '\n') out += '\r';
      out += c;
    }
    return out;
  }();
  return bytes;
}

double engine_feed_pass() {
  Term t("/tmp");
  const std::string& data = cat_bytes();
  auto start = Clock::now();
  for (size_t at = 0; at < data.size(); at += terminal::kReadBlockSize)
    t.feed_output(std::string_view(data).substr(at, terminal::kReadBlockSize));
  benchmark::DoNotOptimize(t.screen().scrollback_lines());
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct ViewPass {
  double seconds = 0;
  double key_ms = 0;
};

// The UI thread's part, as the terminal's event task does it: batches of up to 64
// events applied at once, and a frame drawn whenever 16 ms have passed.
ViewPass view_pass(TerminalWindow& w) {
  bench_support::KeyProbe probe("orvane-bench-key-");
  terminal::ShellCommand command;
  command.program = "/bin/sh";
  command.args = {"-c", "stty -icanon -echo min 1; cat '" + cat_file().string() +
                            "' & head -c 1 > '" + probe.path().string() + "'; wait"};
  auto backend = terminal::TerminalBackend::spawn(command, {60, 200});
  ViewPass pass;
  if (!backend.ok()) return pass;
  w.update([](Term& t) { t.screen().feed_local(terminal::kClearScreen); });
  auto events = backend->take_events();
  w.update([&](Term& t) { t.attach_backend(std::move(backend).value()); });
  size_t seen = 0;
  int64_t written_at = 0;
  auto start = Clock::now();
  auto last_frame = start;
  bool exited = false;
  while (!exited) {
    auto first = events.recv_for(std::chrono::milliseconds(1));
    if (first) {
      auto batch = bench_support::take_batch(std::move(*first), events, seen);
      w.update([&](Term& t) {
        t.apply_events(std::move(batch));
        exited = t.exited();
        if (written_at == 0 && seen > (size_t{8} << 20)) {
          written_at = Clock::now().time_since_epoch().count();
          t.write_input("x");
        }
      });
    } else if (events.is_closed()) {
      break;
    }
    if (Clock::now() - last_frame >= std::chrono::milliseconds(16)) {
      w.frame();
      last_frame = Clock::now();
    }
  }
  w.frame();
  pass.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  int64_t read_at = probe.arrived();
  pass.key_ms = written_at && read_at ? double(read_at - written_at) / 1e6 : -1;
  return pass;
}

void BM_TerminalViewCatInView(benchmark::State& state) {
  cat_bytes();
  double engine = 0, view = 0, worst_key = 0;
  for (auto _ : state) {
    engine += engine_feed_pass();
    // A terminal whose shell ended takes no input: each pass has its own.
    TerminalWindow w(60, 200);
    ViewPass p = view_pass(w);
    view += p.seconds;
    worst_key = std::max(worst_key, p.key_ms);
    state.SetIterationTime(p.seconds);
  }
  double n = double(state.iterations());
  state.counters["engine_feed_s"] = engine / n;
  state.counters["shown_in_view_s"] = view / n;
  state.counters["ratio"] = view / engine;
  state.counters["key_ms_worst"] = worst_key;
}
BENCHMARK(BM_TerminalViewCatInView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
