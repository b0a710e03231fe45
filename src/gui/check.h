// Always-on checks for programming errors (they stay in release builds): a failed
// check prints its message and aborts, which the crash log records. The thread checks
// (entities touched off the UI thread) are fatal in debug builds and wherever
// `set_thread_checks(true)` turned them on (the test binary does); elsewhere they cost
// one comparison and do nothing.
#pragma once

namespace gui::detail {
[[noreturn]] void check_failed(const char* message, const char* file, int line);
void set_thread_checks(bool on);
bool thread_checks();
}  // namespace gui::detail

#define GUI_CHECK(cond, message) \
  ((cond) ? (void)0 : ::gui::detail::check_failed(message, __FILE__, __LINE__))
