/*
 * Prints a failed check to stderr and aborts, and keeps the thread-check switch in one
 * process-wide atomic whose relaxed access orders no other memory between threads.
 */
#include "gui/check.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace gui::detail {

namespace {
#ifdef NDEBUG
std::atomic<bool> g_thread_checks{false};
#else
std::atomic<bool> g_thread_checks{true};
#endif
}  // namespace

void check_failed(const char* message, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: %s\n", file, line, message);
  std::abort();
}

void set_thread_checks(bool on) {
  g_thread_checks.store(on, std::memory_order_relaxed);
}

bool thread_checks() {
  return g_thread_checks.load(std::memory_order_relaxed);
}

}  // namespace gui::detail
