// The floor under the editor's start-up figure: the least a Qt program does to show a
// window of the editor's size with a screen of code text. It starts the application as
// the editor does (widgets, for the dialogs), opens a frameless raster window, paints
// the background and 40 lines of monospace text on its first expose, and prints the
// editor's probe line for that frame, so bench/startup.sh can time it the same way:
//   bench/startup.sh 15 build/bench/startup_floor
#include <QApplication>
#include <QBackingStore>
#include <QFont>
#include <QPainter>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/process_clock.h"
#include "startup/probe.h"

namespace {

// A window that paints its first frame on expose, reports it and quits.
class FloorWindow : public QWindow {
 public:
  FloorWindow() : store_(this) {
    setFlags(Qt::Window | Qt::FramelessWindowHint);
    setSurfaceType(QSurface::RasterSurface);
    resize(1512, 870);
  }

 protected:
  void exposeEvent(QExposeEvent*) override {
    if (!isExposed() || reported_) return;
    const QRect whole(QPoint(0, 0), size());
    store_.resize(size());
    store_.beginPaint(whole);
    {
      QPainter p(store_.paintDevice());
      p.fillRect(whole, QColor(0x18, 0x19, 0x18));
      QFont font("DejaVu Sans Mono");
      font.setPixelSize(14);
      p.setFont(font);
      p.setPen(QColor(0xCC, 0xCC, 0xCC));
      for (int i = 0; i < 40; ++i) {
        const std::string line = "int function_" + std::to_string(i) +
                                 "(int value) { return value * 3 + compute(items[7], \"label\"); }";
        p.drawText(QPointF(60, 40 + i * 20), QString::fromStdString(line));
      }
    }
    store_.endPaint();
    store_.flush(whole);
    reported_ = true;
    const std::string line =
        startup::probe_report(platform::time_since_process_start(),
                              std::chrono::system_clock::now(), platform::current_thread_cost());
    QTimer::singleShot(0, [line] {
      std::printf("%s\n", line.c_str());
      std::fflush(stdout);
      QCoreApplication::quit();
    });
  }

 private:
  QBackingStore store_;
  bool reported_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  FloorWindow window;
  window.show();
  return app.exec();
}
