// The toolkit's event loop as the UI thread's: a timer that may wait runs in a wake that
// something else caused once it is due, instead of waking the thread at its latest.
#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <optional>

#include <gtest/gtest.h>

#include "gui/app.h"
#include "gui/qt/platform.h"

namespace {

using namespace std::chrono_literals;

TEST(QtPlatformWakes, ATimerThatMayWaitRunsInTheFirstWakeAfterItIsDue) {
  static int argc = 1;
  static char name[] = "t";
  static char* argv[] = {name, nullptr};
  gui::App app;
  app.set_platform(gui::qt::create_platform(app, argc, argv));
  auto& fg = app.foreground();
  const gui::Instant start = fg.now();
  std::optional<gui::Instant> fired, other_woke;
  // Due in 20 ms, but it may wait 10 s: alone, it would wake the thread only then.
  auto lazy = fg.schedule(
      start + 20ms,
      [&] {
        fired = fg.now();
        QCoreApplication::quit();
      },
      {}, 10s);
  // A toolkit timer of its own wakes the thread at 60 ms.
  QTimer::singleShot(60, [&] { other_woke = fg.now(); });
  QTimer::singleShot(5000, [] { QCoreApplication::quit(); });
  QCoreApplication::exec();
  ASSERT_TRUE(other_woke);
  ASSERT_TRUE(fired) << "the timer waited for its latest";
  EXPECT_GE(*fired, *other_woke);
  EXPECT_LT(*fired - *other_woke, 1s);
  (void)lazy;
}

}  // namespace
