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

void sync_with_window_system() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) QGuiApplication::sync();
}

}  // namespace platform
