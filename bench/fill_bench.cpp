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
#include <QPainterPath>
#include <algorithm>
#include <string>

#include "gui/qt/painter.h"
#include "gui/qt/text_layout.h"
#include "gui/scene.h"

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

// A panel-sized quad whose fill the rasterizer makes (rounded corners, a border) as the
// painter paints it, its ends as shapes and its rows between as boxes, each short of the
// thread pool (1), or as one shape the pool splits (0), for three quads: uneven radii on a
// translucent background, a translucent background with a border, and an opaque one with
// uneven borders and radii (its border a ring the rasterizer fills).
gui::Quad panel_quad(int kind) {
  using gui::Corners;
  using gui::Edges;
  gui::Quad q;
  q.bounds = {{40.5f, 30}, {1200, 600}};
  switch (kind) {
    case 0:
      q.radii = Corners<float>{12, 12, 0, 0};
      q.background = gui::rgba(0xffffff10);
      break;
    case 1:
      q.radii = Corners<float>{8, 8, 8, 8};
      q.background = gui::rgba(0x20242880);
      q.border_widths = Edges<float>{1, 1, 1, 1};
      q.border_color = gui::rgb(0x3a3a3a);
      break;
    default:
      q.radii = Corners<float>{10, 6, 10, 6};
      q.background = gui::rgb(0x202428);
      q.border_widths = Edges<float>{1, 2, 1, 2};
      q.border_color = gui::rgb(0x3a3a3a);
      break;
  }
  return q;
}

// The quad's outline, or with `ring` its border's ring, as one shape.
QPainterPath quad_path(const gui::Quad& q, bool ring) {
  const QPainterPath outline = gui::qt::rounded_outline(q.bounds, q.radii);
  if (!ring) return outline;
  const auto& w = q.border_widths;
  const auto& r = q.radii;
  const gui::Bounds inside{
      {q.bounds.left() + w.left, q.bounds.top() + w.top},
      {q.bounds.size.width - w.left - w.right, q.bounds.size.height - w.top - w.bottom}};
  const gui::Corners<float> inner{std::max(0.f, r.top_left - 1), std::max(0.f, r.top_right - 1),
                                  std::max(0.f, r.bottom_right - 1),
                                  std::max(0.f, r.bottom_left - 1)};
  return outline.subtracted(gui::qt::rounded_outline(inside, inner));
}

void BM_FillQuad(benchmark::State& state) {
  const bool in_rows = state.range(0) == 1;
  const int kind = static_cast<int>(state.range(1));
  QImage target(1512, 870, QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::black);
  QPainter p(&target);
  p.setRenderHint(QPainter::Antialiasing);
  gui::Scene scene;
  scene.primitives.push_back({panel_quad(kind)});
  const gui::Quad& q = std::get<gui::Quad>(scene.primitives.back().kind);
  const QPainterPath outline = quad_path(q, false), ring = quad_path(q, true);
  const QColor background = gui::detail::to_qcolor(*q.background);
  const QColor border = gui::detail::to_qcolor(q.border_color);
  const double started = process_cpu_us();
  for (auto _ : state) {
    if (in_rows) {
      gui::qt::paint_scene(scene, p);
      continue;
    }
    p.fillPath(outline, background);
    if (kind > 0) p.fillPath(ring, border);
  }
  state.counters["process_us"] =
      (process_cpu_us() - started) / static_cast<double>(state.iterations());
  static const char* const kinds[] = {"uneven radii, translucent", "translucent with a border",
                                      "opaque, uneven border"};
  state.SetLabel(std::string(in_rows ? "in rows" : "one shape") + ", " + kinds[kind]);
}
BENCHMARK(BM_FillQuad)->ArgsProduct({{1, 0}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);

}  // namespace
