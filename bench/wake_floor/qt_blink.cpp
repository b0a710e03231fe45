// What a caret's blink costs at the least on this machine, beside bench/idle.sh: the
// processor time of the thread over SECONDS (default 10) of 530 ms wakes, each way up:
// - "poll": a bare poll() that times out, the kernel's (and a virtual machine's) share;
// - "timer": a Qt timer on the toolkit's event loop that does nothing;
// - "present": the same timer copying a caret's rectangle (2 × 20 px) to a shown window,
//   as the editor's blink does;
// - "bare": the caret's present after a bare poll(), no event loop at all.
// The editor's own figure can't be lower than the floor its toolkit and kernel set.
//   xvfb-run -a -s "-screen 0 1600x1000x24" build/bench/wake_floor [SECONDS]
#include <poll.h>
#include <time.h>

#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "x11_window.h"

namespace {

constexpr int kBlinkMs = 530;

double thread_ms() {
  return bench::clock_ms(CLOCK_THREAD_CPUTIME_ID);
}

void report(const char* way, int wakes, double cpu, double seconds) {
  std::printf("%-8s %3d wakes: %6.3f ms CPU of the thread (%.1f s), %.3f ms a wake\n", way, wakes,
              cpu, seconds, cpu / wakes);
}

void run_loop_for(QGuiApplication& app, int wakes, const std::function<void()>& tick) {
  int left = wakes;
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    tick();
    if (--left == 0) app.quit();
  });
  timer.start(kBlinkMs);
  app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  const int wakes = int(seconds * 1000 / kBlinkMs + 0.5);
  qputenv("QT_QPA_PLATFORM", "xcb");
  QGuiApplication app(argc, argv);

  double start = thread_ms();
  for (int i = 0; i < wakes; ++i) poll(nullptr, 0, kBlinkMs);
  report("poll", wakes, thread_ms() - start, seconds);

  start = thread_ms();
  run_loop_for(app, wakes, [] {});
  report("timer", wakes, thread_ms() - start, seconds);

  QWindow window;
  auto presenter = bench::show_for_presents(window);
  if (!presenter) {
    std::fprintf(stderr, "wake_floor: no shared-memory image on this display\n");
    return 1;
  }
  const platform::PixelRect caret{100, 100, 2, 20};
  bool shown = false;
  const auto blink = [&] {
    shown = !shown;
    for (int y = caret.y; y < caret.y + caret.height; ++y)
      std::memset(presenter->bits() + y * presenter->stride() + caret.x * 4, shown ? 0xff : 0,
                  std::size_t(caret.width) * 4);
    presenter->present({caret});
  };
  start = thread_ms();
  run_loop_for(app, wakes, blink);
  report("present", wakes, thread_ms() - start, seconds);

  start = thread_ms();
  for (int i = 0; i < wakes; ++i) {
    poll(nullptr, 0, kBlinkMs);
    blink();
  }
  report("bare", wakes, thread_ms() - start, seconds);
  return 0;
}
