// The CPU the "lsp-stderr" reader spends on a language server that floods its error
// output: 64 MiB of short warning lines (and of lines past the length cap) written into a
// pipe by another thread, read here to the end. The "CPU" column is the reader's own
// thread, and the bytes rate is taken over that CPU time: its inverse is the CPU per MB.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <string>
#include <thread>

#include "lsp/transport.h"

namespace {

constexpr size_t kFlood = size_t{64} << 20;

std::string flood_of(const std::string& line) {
  std::string text;
  text.reserve(kFlood + line.size());
  while (text.size() < kFlood) text += line;
  return text;
}

void read_flood(benchmark::State& state, const std::string& flood) {
  for (auto _ : state) {
    int fds[2];
    if (::pipe(fds) != 0) {
      state.SkipWithError("no pipe");
      return;
    }
    std::thread writer([fd = fds[1], &flood] {
      for (size_t done = 0; done < flood.size();) {
        const ssize_t n = ::write(fd, flood.data() + done, flood.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      ::close(fd);
    });
    lsp::transport::StderrLines lines;
    lsp::transport::keep_error_lines(fds[0], lines);
    writer.join();
    benchmark::DoNotOptimize(lines.lines.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * flood.size()));
}

void BM_LspStderrFloodShortLines(benchmark::State& state) {
  static const std::string flood =
      flood_of("warning: unused variable 'x' in src/some/file.cpp:1234:5 [-Wunused]\n");
  read_flood(state, flood);
}

void BM_LspStderrFloodLongLines(benchmark::State& state) {
  static const std::string flood = flood_of(std::string(20000, 'w') + "\n");
  read_flood(state, flood);
}

}  // namespace

BENCHMARK(BM_LspStderrFloodShortLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LspStderrFloodLongLines)->Unit(benchmark::kMillisecond);
