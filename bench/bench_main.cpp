// Entry point of the benchmarks: headless Qt so window benchmarks run anywhere.
// ORVANE_BENCH_POOL_THREADS=N caps the toolkit's thread pool at N threads, as the
// program's platform does (one), to see what fills that reach the pool cost then.
#include <benchmark/benchmark.h>

#include <QThreadPool>
#include <cstdlib>

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (const char* threads = std::getenv("ORVANE_BENCH_POOL_THREADS"))
    QThreadPool::globalInstance()->setMaxThreadCount(std::atoi(threads));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
