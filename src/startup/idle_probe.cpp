/*
 * Measures what the UI thread costs at rest by reading running totals at both ends of a fixed span
 * and reporting the differences. The work is a coroutine on the application's own event loop, so
 * its timers wake the thread it measures, and that cost is subtracted from the wake and wait
 * counts. The request check has to come before the measurement, because it also switches on the
 * wake log that the counts come from.
 */
#include "startup/idle_probe.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/decimal.h"
#include "gui/executor.h"
#include "gui/window.h"

namespace startup {

namespace {
constexpr std::chrono::milliseconds kSpan{10'000};
constexpr std::chrono::milliseconds kDefaultSettle{5'000};

// Falls back to the default when the variable is unset, empty, negative or not wholly a number:
// "1500" gives 1.5 s, while "1500ms" stops at the "m" and gives 5 s.
std::chrono::milliseconds settle_time() {
  const char* value = std::getenv("ORVANE_IDLE_SETTLE_MS");
  if (!value || !*value) return kDefaultSettle;
  char* end = nullptr;
  const long ms = std::strtol(value, &end, 10);
  return *end == '\0' && ms >= 0 ? std::chrono::milliseconds(ms) : kDefaultSettle;
}

long frames_drawn(gui::App& app) {
  long frames = 0;
  for (gui::Window* w : app.windows()) frames += static_cast<long>(w->frames_drawn());
  return frames;
}

platform::ThreadCost thread_cost() {
  return platform::current_thread_cost().value_or(platform::ThreadCost{});
}

double mib(long kib) {
  return static_cast<double>(kib) / 1024.0;
}

// The probe's first timer woke the pass the count began in: that wake is its own.
void drop_own_wake(gui::wake_log::Counts& counts) {
  // Takes one wake off the first cause that names this source file. A cause that drops to zero is
  // erased so that the report has no line for it; the return must follow, since the erase
  // invalidates the iterator.
  for (auto it = counts.by_cause.begin(); it != counts.by_cause.end(); ++it) {
    if (it->first.find("startup/idle_probe.cpp") == std::string::npos) continue;
    --counts.wakes;
    if (--it->second == 0) counts.by_cause.erase(it);
    return;
  }
}

gui::Task<> measure(gui::App& app) {
  co_await app.timer(settle_time());
  // The result is discarded: the call is there so that wakes from the settle time stay out of the
  // count.
  gui::wake_log::take();
  const auto before = thread_cost();
  const auto process_before = platform::process_cpu_time();
  const long frames_before = frames_drawn(app);
  co_await app.timer(kSpan);
  IdleFigures figures;
  figures.span = kSpan;
  figures.wakes = gui::wake_log::take();
  drop_own_wake(figures.wakes);
  const auto after = thread_cost();
  figures.cpu = after.cpu - before.cpu;
  const auto process_after = platform::process_cpu_time();
  // Needs both readings; otherwise the figure stays at 0 and prints as 0.0 ms.
  if (process_before && process_after) figures.process_cpu = *process_after - *process_before;
  // The probe's own timer ended the last wait.
  figures.waits = after.waits - before.waits - 1;
  figures.frames = frames_drawn(app) - frames_before;
  figures.memory = platform::resident_memory();
  std::fputs(idle_report(figures).c_str(), stdout);
  // Flushed before quitting, since output to a pipe or file may still sit in the buffer.
  std::fflush(stdout);
  app.quit();
}
}  // namespace

bool idle_probe_requested() {
  const char* value = std::getenv("ORVANE_IDLE_PROBE");
  const bool asked = value && std::string_view(value) == "1";
  if (asked) gui::wake_log::enable();
  return asked;
}

std::string idle_report(const IdleFigures& f) {
  // 10,000 ms becomes 10.0 s, so 25 wakes read as 2.5 per second; an empty span reports 0.0
  // instead of dividing by zero.
  const double seconds = static_cast<double>(f.span.count()) / 1000.0;
  const auto one = [](double v) { return core::fixed_decimals(v, 1); };
  std::string out =
      "idle-probe: " + one(seconds) + " s at rest: " + std::to_string(f.wakes.wakes) +
      " wake-ups of the UI thread's event loop (" +
      one(seconds > 0 ? static_cast<double>(f.wakes.wakes) / seconds : 0.0) + " per second), " +
      std::to_string(f.waits) +
      " waits of the thread as the kernel counts them (replies of the window system included), " +
      one(static_cast<double>(f.cpu.count()) / 1000.0) + " ms CPU of the UI thread (" +
      one(static_cast<double>(f.process_cpu.count()) / 1000.0) + " ms of the whole process), " +
      std::to_string(f.frames) + " frames";
  if (f.memory) {
    out += "; resident " + one(mib(f.memory->total_kib)) + " MiB (anonymous " +
           one(mib(f.memory->anonymous_kib)) + ", file-backed " + one(mib(f.memory->file_kib)) +
           ", shared " + one(mib(f.memory->shared_kib)) + ")";
  }
  out += '\n';
  std::vector<std::pair<std::string, int64_t>> causes(f.wakes.by_cause.begin(),
                                                      f.wakes.by_cause.end());
  // Stable, so causes with equal counts keep the order they had in the log's container.
  std::stable_sort(causes.begin(), causes.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  for (const auto& [cause, count] : causes)
    out += "idle-probe:   " + std::to_string(count) + "  " + cause + "\n";
  return out;
}

// The coroutine holds `app` by reference across both timers, so the application must outlive it.
void start_idle_probe(gui::App& app) {
  app.spawn([](gui::App& app) { return measure(app); }).detach();
}

}  // namespace startup
