// Small helpers for the editor's foreground tasks: chaining a handler after a task's
// result, and starting a task that is stored rather than spawned.
#pragma once

#include <utility>

#include "gui/executor.h"

namespace editor {

// Awaits `task`, then hands its result to `fn`.
template <class T, class F>
gui::Task<> then(gui::Task<T> task, F fn) {
  T value = co_await task;
  fn(std::move(value));
}

inline gui::Task<> start_task(gui::Task<> task) {
  task.start();
  return task;
}

}  // namespace editor
