// The at-rest probe. With ORVANE_IDLE_PROBE=1 in the environment the program lets itself
// settle (ORVANE_IDLE_SETTLE_MS, 5,000 by default, from the first frame), then counts for
// 10 s how often its UI thread wakes and why, and what processor time it spends, and
// prints that with its resident memory before it quits: bench/idle.sh runs it under Xvfb
// with the window focused. The wake log it switches on costs nothing otherwise.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "gui/forward.h"
#include "gui/wake_log.h"
#include "platform/process_clock.h"
#include "platform/process_memory.h"

namespace startup {

// Whether the environment asks for the probe; when it does, the wake log is switched on.
bool idle_probe_requested();

// What one measurement found.
struct IdleFigures {
  std::chrono::milliseconds span{0};
  gui::wake_log::Counts wakes;
  long waits = 0;                            // the UI thread's waits, as the kernel counts them
  std::chrono::microseconds cpu{0};          // the UI thread's
  std::chrono::microseconds process_cpu{0};  // all threads'
  long frames = 0;
  std::optional<platform::ResidentMemory> memory;
};

// The report: a summary line "idle-probe: …" and one line per cause, most frequent first.
// A wake-up is a pass of the UI thread's event loop after a wait, put down to its cause
// by the wake log. The kernel's count of the thread's waits is given beside it: it also
// counts the waits inside a pass, for a reply of the window system.
std::string idle_report(const IdleFigures& figures);

// Starts the probe's task: it waits for the settle time, measures, prints the report to
// standard output and quits the application.
void start_idle_probe(gui::App& app);

}  // namespace startup
