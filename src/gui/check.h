// Always-on checks for programming errors (they stay in release builds): a failed
// check prints its message and aborts, which the crash log records.
#pragma once

namespace gui::detail {
[[noreturn]] void check_failed(const char* message, const char* file, int line);
}

#define GUI_CHECK(cond, message) \
  ((cond) ? (void)0 : ::gui::detail::check_failed(message, __FILE__, __LINE__))
