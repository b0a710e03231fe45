// One box filled into a window-sized image as the painter fills quads: antialiased, which
// sends the fill through Qt's rasterizer and, past about a hundred rows, through its
// thread pool; or without antialiasing on whole pixels, which the painter does since it
// gives the same pixels; or, to see what the pool's split costs, in bands too short for
// Qt to split (64 rows). Opaque and translucent colours, a panel's and a row's height.
// "process_us" is the processor time of the whole process a fill: the pool's threads too.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <string>

namespace {

double process_cpu_us() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

void BM_FillBox(benchmark::State& state) {
  const bool antialiased = state.range(0) == 1;
  const bool banded = state.range(0) == 2;
  const bool opaque = state.range(1) != 0;
  const int height = static_cast<int>(state.range(2));
  QImage target(1512, 870, QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::black);
  QPainter p(&target);
  p.setRenderHint(QPainter::Antialiasing, antialiased);
  p.setClipRect(QRect(0, 0, 1512, 870));
  const QColor color = opaque ? QColor(0x20, 0x24, 0x28) : QColor(255, 255, 255, 10);
  const double started = process_cpu_us();
  for (auto _ : state) {
    if (!banded) {
      p.fillRect(QRectF(40, 30, 1200, height), color);
      continue;
    }
    for (int y = 0; y < height; y += 64)
      p.fillRect(QRect(40, 30 + y, 1200, std::min(64, height - y)), color);
  }
  state.counters["process_us"] =
      (process_cpu_us() - started) / static_cast<double>(state.iterations());
  state.SetLabel(std::string(antialiased ? "antialiased"
                             : banded    ? "in bands"
                                         : "whole pixels") +
                 (opaque ? ", opaque" : ", translucent"));
}
BENCHMARK(BM_FillBox)->ArgsProduct({{1, 0, 2}, {1, 0}, {22, 600}})->Unit(benchmark::kMicrosecond);

}  // namespace
