// What a present of the window's own image costs on X11, through the shared segment and
// copied into the request, at sizes from a caret's to a whole window's: the processor
// time of this process and the wall time per present, each present preceded by a paint
// of its rectangle and by the wait for the server the paint needs. The crossover is where
// `X11Presenter::kSharedFromPixels` belongs.
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/present_cost [ROUNDS]
#include <QGuiApplication>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "x11_window.h"

using bench::clock_ms;

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 300;
  qputenv("QT_QPA_PLATFORM", "xcb");
  QGuiApplication app(argc, argv);
  QWindow window;
  auto presenter = bench::show_for_presents(window);
  if (!presenter) {
    std::fprintf(stderr, "present_cost: no shared-memory image on this display\n");
    return 1;
  }
  using Way = platform::X11Presenter::Way;
  const int sizes[][2] = {{8, 20},    {100, 40},  {200, 80},  {256, 128}, {320, 200},
                          {400, 200}, {400, 250}, {512, 256}, {800, 400}, {1600, 1000}};
  std::printf("%9s  %22s  %22s\n", "pixels", "copied: CPU, wall ms", "shared: CPU, wall ms");
  for (const auto& [w, h] : sizes) {
    std::printf("%9d", w * h);
    for (const Way way : {Way::Copied, Way::Shared}) {
      const double cpu = clock_ms(CLOCK_PROCESS_CPUTIME_ID), wall = clock_ms(CLOCK_MONOTONIC);
      for (int i = 0; i < rounds; ++i) {
        presenter->wait_for_server();
        for (int y = 0; y < h; ++y)
          std::memset(presenter->bits() + y * presenter->stride(), i, std::size_t(w) * 4);
        presenter->present({{0, 0, w, h}}, way);
      }
      presenter->wait_for_server();
      std::printf("  %10.3f %10.3f", (clock_ms(CLOCK_PROCESS_CPUTIME_ID) - cpu) / rounds,
                  (clock_ms(CLOCK_MONOTONIC) - wall) / rounds);
    }
    std::printf("\n");
  }
  return 0;
}
