#include "startup/probe.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "gui/element.h"
#include "gui/qt/platform.h"
#include "gui/test.h"
#include "platform/window_system.h"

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
  int measured = 0;
  std::vector<std::string> printed;
  app.set_platform(startup::with_startup_probe(
      std::move(fake), app,
      {.window_shown = [&] { return shown; },
       .measure = [&] { return "frame " + std::to_string(++measured); },
       .print = [&](const std::string& line) { printed.push_back(line); }}));
  auto blank = app.create<Blank>([](Context<Blank>&) { return Blank{}; });
  auto window = app.open_window(WindowOptions{}, [&](Window&, App&) { return AnyView(blank); });
  ASSERT_TRUE(window.ok());

  // Frames drawn before the window is on screen are never seen.
  (*window)->draw();
  EXPECT_EQ(measured, 0);
  EXPECT_FALSE(recorder.quit_called);

  shown = true;
  (*window)->refresh();
  (*window)->draw();
  // Measured at once; printed, and the quit made, once the frame is done.
  EXPECT_EQ(measured, 1);
  EXPECT_TRUE(printed.empty());
  EXPECT_FALSE(recorder.quit_called);
  app.foreground().run_until_parked();
  EXPECT_EQ(printed, std::vector<std::string>{"frame 1"});
  EXPECT_TRUE(recorder.quit_called);

  (*window)->refresh();
  (*window)->draw();
  app.foreground().run_until_parked();
  EXPECT_EQ(measured, 1);
  EXPECT_EQ(printed.size(), 1u);
}

// A view that counts its renders.
struct Counted {
  int* renders;
  AnyElement render(Window&, Context<Counted>&) {
    ++*renders;
    return div().size_full().bg(rgb(0x202020));
  }
};

// With the Qt platform, the first frame is painted ahead while the window is being
// mapped; the first expose puts that frame on the screen without rendering it again,
// and that is the frame the probe reports.
TEST(StartupProbe, AFramePaintedBeforeTheWindowIsShownCountsWhenItIsShown) {
  test::ensure_qt();
  App app;
  static int argc = 1;
  static char name[] = "t";
  static char* argv[] = {name, nullptr};
  int measured = 0;
  int renders = 0;
  int renders_when_measured = 0;
  app.set_platform(startup::with_startup_probe(qt::create_platform(app, argc, argv), app,
                                               {.window_shown = platform::any_window_exposed,
                                                .measure =
                                                    [&] {
                                                      renders_when_measured = renders;
                                                      return "frame " + std::to_string(++measured);
                                                    },
                                                .print = [](const std::string&) {}}));
  auto view = app.create<Counted>([&](Context<Counted>&) { return Counted{&renders}; });
  WindowOptions options;
  options.bounds = Bounds{{0, 0}, {320, 200}};
  options.show = true;
  auto window = app.open_window(options, [&](Window&, App&) { return AnyView(view); });
  ASSERT_TRUE(window.ok());
  ASSERT_FALSE(platform::any_window_exposed());
  (*window)->draw();
  EXPECT_EQ(renders, 1);
  EXPECT_EQ(measured, 0);
  for (int i = 0; i < 100 && measured == 0; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(measured, 1);
  // Later frames may follow at once; the one reported is the frame painted ahead.
  EXPECT_EQ(renders_when_measured, 1);
}

TEST(StartupProbe, ReportLine) {
  auto at = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000) +
                                                  std::chrono::microseconds(42));
  EXPECT_EQ(startup::probe_report(std::chrono::microseconds(93'456), at),
            "startup-probe: first frame 93.5 ms after process start (wall clock "
            "1700000000.000042)");
  EXPECT_EQ(startup::probe_report(std::nullopt, at),
            "startup-probe: first frame, process start unknown (wall clock 1700000000.000042)");
  const platform::ThreadCost cost{std::chrono::microseconds(61'260), 4321};
  EXPECT_EQ(startup::probe_report(std::chrono::microseconds(93'456), at, cost),
            "startup-probe: first frame 93.5 ms after process start (wall clock "
            "1700000000.000042); main thread 61.3 ms CPU, 4321 page faults");
}

}  // namespace
