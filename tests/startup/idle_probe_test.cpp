/*
 * Checks the text of the idle report against figures filled in by hand, so no window, clock or
 * kernel reading is involved.
 */
#include "startup/idle_probe.h"

#include <gtest/gtest.h>

namespace {

TEST(IdleProbe, TheReportGivesRatesAndMemoryThenTheCausesMostFrequentFirst) {
  startup::IdleFigures f;
  f.span = std::chrono::milliseconds(10'000);
  f.waits = 38;
  f.cpu = std::chrono::microseconds(12'500);
  f.process_cpu = std::chrono::microseconds(14'000);
  f.frames = 0;
  f.wakes.wakes = 21;  // the 19 blinks and 2 exposures
  f.wakes.by_cause = {{"timer set at src/editor/motion.cpp:40", 19}, {"window event Expose", 2}};
  f.memory = platform::ResidentMemory{
      .total_kib = 51'200, .anonymous_kib = 20'480, .file_kib = 28'672, .shared_kib = 2'048};
  // The figures follow from those above: 21 wake-ups over 10 s give 2.1 per second, 12,500 µs
  // print as 12.5 ms, and 51,200 KiB / 1024 as 50.0 MiB. The causes come one to a line, the 19
  // before the 2.
  EXPECT_EQ(startup::idle_report(f),
            "idle-probe: 10.0 s at rest: 21 wake-ups of the UI thread's event loop (2.1 per "
            "second), 38 waits of the thread as the kernel counts them (replies of the window "
            "system included), 12.5 ms CPU of the UI thread (14.0 ms of the whole process), 0 "
            "frames; resident 50.0 MiB "
            "(anonymous 20.0, file-backed 28.0, shared 2.0)\n"
            "idle-probe:   19  timer set at src/editor/motion.cpp:40\n"
            "idle-probe:   2  window event Expose\n");
  // Without the kernel's memory figures the summary ends at the frames.
  f.memory.reset();
  f.wakes.by_cause.clear();
  EXPECT_EQ(startup::idle_report(f).find("resident"), std::string::npos);
}

}  // namespace
