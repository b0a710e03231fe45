// For the benches that present to a real X11 window of their own: a clock in milliseconds,
// and a shown raster window with the presenter the editor's window uses on it.
#pragma once

#include <time.h>

#include <QCoreApplication>
#include <QWindow>
#include <memory>

#include "platform/x11_present.h"

namespace bench {

inline double clock_ms(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Shows `window` (1600 × 1000) and opens its presenter once the server has exposed it;
// none when the display gives no shared-memory image.
inline std::unique_ptr<platform::X11Presenter> show_for_presents(QWindow& window) {
  window.setSurfaceType(QSurface::RasterSurface);
  window.resize(1600, 1000);
  window.show();
  while (!window.isExposed()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return platform::X11Presenter::open(static_cast<std::uint32_t>(window.winId()), window.width(),
                                      window.height());
}

}  // namespace bench
