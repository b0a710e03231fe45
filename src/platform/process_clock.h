// How long the process has been running, counted from the kernel's record of its start
// (the fork that made it, which the exec of this program follows at once). The start-up
// probe measures its time to the first frame with it.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace platform {

// The process's start in clock ticks since boot: field 22 of a /proc/PID/stat line.
// None when the line does not hold one.
std::optional<unsigned long long> start_ticks_from_stat(std::string_view stat_line);

// The time since this process started, at the kernel's resolution (a clock tick, 10 ms
// on most systems, so the figure can exceed the real one by up to a tick); none when
// /proc cannot tell.
std::optional<std::chrono::microseconds> time_since_process_start();

// What the calling thread has spent so far: processor time (user and system), minor
// page faults, each the first touch of a page, which costs a lot on a virtual machine,
// and the times it gave up the processor to wait (a wait for input or a timer, mostly).
struct ThreadCost {
  std::chrono::microseconds cpu{0};
  long page_faults = 0;
  long waits = 0;
};
std::optional<ThreadCost> current_thread_cost();

// The processor time (user and system) all threads of this process have spent so far.
std::optional<std::chrono::microseconds> process_cpu_time();

// How often the threads of this process named `name` ("Thread (pooled)": the toolkit's
// thread pools) have been switched to, summed over those alive now, one more for each:
// a figure that does not move while no work is handed to them. A thread that ends (an
// idle pooled one after half a minute) takes its share with it.
long thread_switches(std::string_view name);

}  // namespace platform
