// A window of the real Qt platform whose process can start no thread from some moment
// on (no room left for a thread's stack, as under `ulimit -v`), for the test of a window
// that must keep working then.
//   no_thread_window before   the limit comes before the event loop starts
//   no_thread_window after    the limit comes once the loop runs
//   no_thread_window fill     as after, then a tall antialiased fill, one the raster
//                             engine splits across the toolkit's thread pool
// Then the window takes the focus; "alive" is printed a second later, when nothing has
// waited for a thread that never started, and the program ends.
#include <sys/resource.h>
#include <unistd.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "gui/app.h"
#include "gui/element.h"
#include "gui/qt/platform.h"
#include "gui/window.h"

namespace {

struct Blank {
  gui::AnyElement render(gui::Window&, gui::Context<Blank>&) { return gui::div().size_full(); }
};

// Threads that never end, holding every stack the C library keeps for reuse, so that a
// new thread needs a new mapping.
void hold_spare_stacks() {
  static std::mutex mutex;
  static std::condition_variable never;
  for (int i = 0; i < 8; ++i) {
    std::thread([] {
      std::unique_lock lock(mutex);
      never.wait(lock, [] { return false; });
    }).detach();
  }
}

// Room for allocations, not for a thread's stack (8 MiB by default).
bool limit_address_space() {
  hold_spare_stacks();
  long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  if (pages <= 0) return false;
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max =
      static_cast<rlim_t>(pages * sysconf(_SC_PAGESIZE) + (long{4} << 20));
  return setrlimit(RLIMIT_AS, &limit) == 0;
}

// The threads holding the stacks still wait: the process ends without its exit handlers.
gui::Task<> live_a_second(gui::App& app) {
  co_await app.timer(gui::milliseconds(1000));
  std::printf("alive\n");
  std::fflush(stdout);
  std::_Exit(0);
}

// A translucent disc as tall as the image: hundreds of spans blended at once.
void fill_tall_shape(QImage& image) {
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath disc;
  disc.addEllipse(QRectF(0.5, 0.5, image.width() - 1, image.height() - 1));
  p.fillPath(disc, QColor(20, 120, 220, 128));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string when = argc > 1 ? argv[1] : "";
  if (when != "before" && when != "after" && when != "fill") return 2;
  gui::App app;
  app.set_platform(gui::qt::create_platform(app, argc, argv));
  if (when == "before" && !limit_address_space()) return 2;
  app.platform().run([&] {
    gui::WindowOptions o;
    o.bounds = gui::Bounds{{0, 0}, {300, 200}};
    o.title = "no threads";
    o.show = true;
    auto window = app.open_window(o, [](gui::Window&, gui::App& app) {
      return gui::AnyView(app.create<Blank>([](gui::Context<Blank>&) { return Blank{}; }));
    });
    if (!window) std::exit(2);
    (*window)->draw();
    static QImage image(800, 800, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    app.foreground().post([&app, when] {
      if (when != "before" && !limit_address_space()) std::exit(2);
      if (when == "fill") fill_tall_shape(image);
      app.platform().activate();
      app.spawn([](gui::App& app) { return live_a_second(app); }).detach();
    });
  });
  return 0;
}
