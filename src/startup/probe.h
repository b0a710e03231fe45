// The start-up probe. With ORVANE_STARTUP_PROBE=1 in the environment the program
// reports how long after its process started its first frame reached the screen, then
// quits: bench/startup.sh starts it that way several times for the median.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gui/platform.h"

namespace startup {

// Whether the environment asks for the probe (ORVANE_STARTUP_PROBE=1).
bool startup_probe_requested();

// The probe's line: "startup-probe: first frame N.N ms after process start" and, when
// known, " (wall clock S.UUUUUU)", the Unix time of the frame, so that a launcher can
// measure from its own clock too.
std::string probe_report(std::optional<std::chrono::microseconds> since_start,
                         std::chrono::system_clock::time_point at);

// What the probe needs of the world; the defaults ask the window system and print to
// standard output.
struct ProbeHooks {
  // Whether a window is on screen, so that a frame presented now is seen.
  std::function<bool()> window_shown;
  // Called once, on the UI thread after the frame, for the first frame presented while a
  // window was shown.
  std::function<void()> report;
};
ProbeHooks default_probe_hooks();

// Wraps `platform` so that the first frame presented while a window is shown calls
// `hooks.report`, then the application quits.
std::unique_ptr<gui::Platform> with_startup_probe(std::unique_ptr<gui::Platform> platform,
                                                  gui::App& app, ProbeHooks hooks);

}  // namespace startup
