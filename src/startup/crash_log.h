// The crash log. Every fatal error (std::terminate from an uncaught exception or a
// failed `core::expect`, or a fatal signal: SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL)
// appends one record to crash.log, then the handler that was installed before ours runs.
// The record is written with async-signal-safe calls only: it is formatted into a
// preallocated buffer and appended with a single write.
//
// Location: $XDG_STATE_HOME when not empty, else $LOCALAPPDATA, else ~/.local/state;
// then "orvane/crash.log". A record: "--- SystemTime { intervals: N } · thread NAME ---",
// "panicked at FILE:LINE:COLUMN" (and ":" with the message on the next lines when there
// is one), the backtrace of the failing thread, each on its own line.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string_view>

namespace startup {

// One fatal error: where it happened (file empty when unknown) and its message, if any.
struct Failure {
  std::string_view file;
  unsigned line = 0;
  unsigned column = 0;
  std::optional<std::string_view> message;
  // The failing instruction when a signal reports one: the backtrace starts there.
  const void* fault_pc = nullptr;
};

// Installs the terminate handler and the fatal-signal handlers, keeping the previous
// ones to pass each failure on to. Call first thing in main; later calls do nothing.
void install_crash_handler();

// Sets what the handler runs after the record, before the previous handler: the keeping
// of what the user would lose with the process (the unsaved texts). It runs once per
// process, on the failing thread, and must allocate nothing it cannot do without.
void set_fatal_keeper(void (*keeper)());

// Runs the keeper `set_fatal_keeper` set, unless it has run already: for an end that
// is not a failure but loses the same (a UI thread stuck for good, ended by a signal).
void run_fatal_keeper();

// Appends the record of `failure` to crash.log. Never fails: without a base folder, or
// when the folder or the file cannot be written, no record is left. Async-signal-safe.
void crash_log_hook(const Failure& failure);

// The record's time: 100-nanosecond intervals since 1601-01-01 00:00 UTC.
uint64_t file_time_intervals(const timespec& since_unix_epoch);

}  // namespace startup
