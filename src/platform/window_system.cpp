#include "platform/window_system.h"

#include <QGuiApplication>
#include <QWindow>

namespace platform {

bool any_window_exposed() {
  // The list is empty while no application exists.
  for (const QWindow* window : QGuiApplication::topLevelWindows()) {
    if (window->isExposed()) return true;
  }
  return false;
}

}  // namespace platform
