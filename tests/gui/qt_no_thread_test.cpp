// A window on X11 in a process that can start no thread, from before its event loop runs
// or from once it runs: taking the focus waits for no thread (the toolkit's accessibility
// bridge would wait for a D-Bus thread of its own), nor does a fill the raster engine
// splits across the toolkit's thread pool, and the window goes on.
#include <signal.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/child_lines.h"
#include "support/sanitizer.h"

using test_support::next_line;
using test_support::on_path;

TEST(QtWithoutThreads, AWindowTakesTheFocusAndGoesOnWhenNoThreadCanStart) {
  if (test_support::kSanitized)
    GTEST_SKIP() << "a sanitizer's shadow memory leaves no room under the address-space limit";
  if (!on_path("xvfb-run")) GTEST_SKIP() << "needs xvfb-run";
  const std::string helper = std::string(ORVANE_TEST_HELPERS_DIR) + "/no_thread_window";
  for (const char* when : {"before", "after", "fill"}) {
    SCOPED_TRACE(when);
    platform::SpawnOptions options;
    options.argv = {"xvfb-run", "-a", "-s", "-screen 0 800x600x24 -nolisten tcp", helper, when};
    options.env = {{"QT_QPA_PLATFORM", "xcb"}};
    auto child = platform::spawn(options);
    ASSERT_TRUE(child.ok()) << child.message();
    EXPECT_EQ(next_line(*child, 30), "alive") << "the window waited for a thread";
    child->signal_group(SIGKILL);
    child->wait();
  }
}
