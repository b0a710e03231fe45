#include "startup/probe.h"

#include <gtest/gtest.h>

#include "gui/element.h"
#include "gui/test.h"

namespace {

using namespace gui;

struct Blank {
  AnyElement render(Window&, Context<Blank>&) { return div().size_full(); }
};

TEST(StartupProbe, ReportsTheFirstFrameShownOnceAndQuits) {
  test::ensure_qt();
  App app;
  app.use_manual_clock();
  auto fake = std::make_unique<test::TestPlatform>();
  test::TestPlatform& recorder = *fake;
  bool shown = false;
  int reports = 0;
  app.set_platform(startup::with_startup_probe(
      std::move(fake), app, {.window_shown = [&] { return shown; }, .report = [&] { ++reports; }}));
  auto blank = app.create<Blank>([](Context<Blank>&) { return Blank{}; });
  auto window = app.open_window(WindowOptions{}, [&](Window&, App&) { return AnyView(blank); });
  ASSERT_TRUE(window.ok());

  // Frames drawn before the window is on screen are never seen.
  (*window)->draw();
  EXPECT_EQ(reports, 0);
  EXPECT_FALSE(recorder.quit_called);

  shown = true;
  (*window)->refresh();
  (*window)->draw();
  // The report and the quit wait until the frame is done.
  EXPECT_EQ(reports, 0);
  app.foreground().run_until_parked();
  EXPECT_EQ(reports, 1);
  EXPECT_TRUE(recorder.quit_called);

  (*window)->refresh();
  (*window)->draw();
  EXPECT_EQ(reports, 1);
}

TEST(StartupProbe, ReportLine) {
  auto at = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000) +
                                                  std::chrono::microseconds(42));
  EXPECT_EQ(startup::probe_report(std::chrono::microseconds(93'456), at),
            "startup-probe: first frame 93.5 ms after process start (wall clock "
            "1700000000.000042)");
  EXPECT_EQ(startup::probe_report(std::nullopt, at),
            "startup-probe: first frame, process start unknown (wall clock 1700000000.000042)");
}

}  // namespace
