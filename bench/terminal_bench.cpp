// Terminal output and input under load.
//
// Feed: 64 MiB of mixed output (plain lines, SGR colours, erase-and-move progress lines,
// UTF-8) in 16 KiB chunks, once to bare libvterm and once through Terminal::feed_output
// with our escape filter and scrollback; FeedRatio reports ours as a share of libvterm's
// rate (it must stay at or above 0.85).
//
// InputLatencyUnderFlood: a real shell floods the terminal with a 20 MiB file while one
// input byte is written; the latency is until the program on the terminal has read it
// (it must stay within 50 ms), and the scrollback's memory is reported at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vterm.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "terminal/terminal.h"
#include "terminal_probe.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kTotal = size_t{64} << 20;
constexpr size_t kChunk = 16 << 10;

const std::string& mixed_output() {
  static const std::string data = [] {
    std::string out;
    out.reserve(kTotal + 4096);
    for (int n = 0; out.size() < kTotal; ++n) {
      out += "plain text line " + std::to_string(n) + " with a few ordinary words in it\r\n";
      out += "\x1b[1;32mOK\x1b[0m \x1b[38;5;208mwarning\x1b[39m \x1b[31;44mred on blue\x1b[m ";
      out += "\x1b[38;2;10;200;30mtrue colour\x1b[0m \x1b[2mdim\x1b[22m\r\n";
      for (int p = 0; p < 100; p += 20)
        out += "\r\x1b[2Kprogress " + std::to_string(p) + "% [" + std::string(size_t(p / 10), '#') +
               std::string(size_t(10 - p / 10), ' ') + "]";
      out += "\r\n\x1b[1A\x1b[2Kdone\r\n";
      out +=
          "h\xc3\xa9llo w\xc3\xb6rld \xe2\x80\x94 \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e "
          "\xe2\x9c\x93\r\n";
    }
    out.resize(kTotal);
    return out;
  }();
  return data;
}

template <class Feed>
void feed_all(Feed&& feed) {
  const std::string& data = mixed_output();
  for (size_t at = 0; at < data.size(); at += kChunk)
    feed(std::string_view(data).substr(at, kChunk));
}

void discard(const char*, size_t, void*) {}

// libvterm on its own: its screen layer, no callbacks.
double bare_libvterm_pass() {
  VTerm* vt = vterm_new(24, 80);
  vterm_set_utf8(vt, 1);
  vterm_output_set_callback(vt, discard, nullptr);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_enable_altscreen(screen, 1);
  vterm_screen_reset(screen, 1);
  auto start = Clock::now();
  feed_all([&](std::string_view chunk) { vterm_input_write(vt, chunk.data(), chunk.size()); });
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  vterm_free(vt);
  return seconds;
}

double terminal_pass() {
  terminal::Terminal t("/tmp");
  auto start = Clock::now();
  feed_all([&](std::string_view chunk) { t.feed_output(chunk); });
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  benchmark::DoNotOptimize(t.screen().scrollback_lines());
  return seconds;
}

void BM_FeedBareLibvterm(benchmark::State& state) {
  mixed_output();
  for (auto _ : state) state.SetIterationTime(bare_libvterm_pass());
  state.SetBytesProcessed(int64_t(state.iterations() * kTotal));
}
BENCHMARK(BM_FeedBareLibvterm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FeedTerminal(benchmark::State& state) {
  mixed_output();
  for (auto _ : state) state.SetIterationTime(terminal_pass());
  state.SetBytesProcessed(int64_t(state.iterations() * kTotal));
}
BENCHMARK(BM_FeedTerminal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Alternating passes so both see the same machine state.
void BM_FeedRatio(benchmark::State& state) {
  mixed_output();
  double bare = 0, ours = 0;
  for (auto _ : state) {
    bare += bare_libvterm_pass();
    ours += terminal_pass();
  }
  double n = double(state.iterations());
  state.counters["libvterm_MiB_per_s"] = 64.0 * n / bare;
  state.counters["ours_MiB_per_s"] = 64.0 * n / ours;
  state.counters["ratio"] = bare / ours;
}
BENCHMARK(BM_FeedRatio)->Unit(benchmark::kMillisecond)->Iterations(3);

// A 20 MiB file of text lines, made once.
std::filesystem::path flood_file() {
  static const std::filesystem::path path = [] {
    auto p = std::filesystem::temp_directory_path() /
             ("orvane-bench-flood-" + std::to_string(::getpid()));
    std::ofstream out(p, std::ios::binary);
    std::string line;
    for (size_t written = 0; written < (size_t{20} << 20); written += line.size()) {
      line = "flooding line " + std::to_string(written) + " \x1b[33mwith colour\x1b[0m\n";
      out << line;
    }
    return p;
  }();
  return path;
}

void BM_InputLatencyUnderFlood(benchmark::State& state) {
  const auto big = flood_file();
  double worst_ms = 0, total_ms = 0;
  size_t memory = 0, lines = 0;
  for (auto _ : state) {
    bench_support::KeyProbe probe("orvane-bench-fifo-");
    terminal::ShellCommand command;
    command.program = "/bin/sh";
    command.args = {"-c", "stty -icanon -echo min 1; cat '" + big.string() + "' & head -c 1 > '" +
                              probe.path().string() + "'; wait"};
    auto backend = terminal::TerminalBackend::spawn(command, {24, 80});
    if (!backend.ok()) {
      state.SkipWithError(backend.message().c_str());
      return;
    }
    terminal::Terminal t("/tmp");
    auto events = backend->take_events();
    t.attach_backend(std::move(backend).value());
    size_t seen = 0;
    int64_t written_at = 0;
    // The UI thread's part: drain batches of up to 64 events and apply them.
    while (!t.exited()) {
      auto first = events.recv_for(std::chrono::milliseconds(1));
      if (!first) {
        if (events.is_closed()) break;
        continue;
      }
      auto batch = bench_support::take_batch(std::move(*first), events, seen);
      t.apply_events(std::move(batch));
      // Once the flood is well under way, type one byte.
      if (written_at == 0 && seen > (size_t{2} << 20)) {
        written_at = Clock::now().time_since_epoch().count();
        t.write_input("x");
      }
    }
    double ms = double(probe.arrived() - written_at) / 1e6;
    worst_ms = std::max(worst_ms, ms);
    total_ms += ms;
    memory = t.screen().scrollback_memory();
    lines = t.screen().scrollback_lines();
  }
  state.counters["latency_ms_worst"] = worst_ms;
  state.counters["latency_ms_mean"] = total_ms / double(state.iterations());
  state.counters["scrollback_lines"] = double(lines);
  state.counters["scrollback_MiB"] = double(memory) / double(1 << 20);
}
BENCHMARK(BM_InputLatencyUnderFlood)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
