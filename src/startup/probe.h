// The start-up probe. With ORVANE_STARTUP_PROBE=1 in the environment the program
// reports how long after its process started its first frame was painted into a shown
// window and handed to the window system, then quits: bench/startup.sh starts it that
// way several times for the median.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gui/platform.h"
#include "platform/process_clock.h"

namespace startup {

// Whether the environment asks for the probe (ORVANE_STARTUP_PROBE=1).
bool startup_probe_requested();

// The probe's line: "startup-probe: first frame N.N ms after process start" and, when
// known, " (wall clock S.UUUUUU)", the Unix time of the frame, so that a launcher can
// measure from its own clock too; then, when known, "; main thread N.N ms CPU, K page
// faults", figures that a busy machine bends less than the wall clock.
std::string probe_report(std::optional<std::chrono::microseconds> since_start,
                         std::chrono::system_clock::time_point at,
                         std::optional<platform::ThreadCost> main_thread = std::nullopt);

// What the probe needs of the world; the defaults ask the window system, read the clocks
// and print to standard output.
struct ProbeHooks {
  // Whether a window is on screen, so that a frame presented now is seen.
  std::function<bool()> window_shown;
  // Called once, right after the first frame presented while a window was shown was
  // handed to the window system: the report line.
  std::function<std::string()> measure;
  // Given that line on the UI thread once the frame is done, before the quit.
  std::function<void(const std::string& line)> print;
};
ProbeHooks default_probe_hooks();

// Wraps `platform` so that the first frame presented while a window is shown is
// measured and reported, then the application quits.
std::unique_ptr<gui::Platform> with_startup_probe(std::unique_ptr<gui::Platform> platform,
                                                  gui::App& app, ProbeHooks hooks);

}  // namespace startup
