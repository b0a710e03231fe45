// A window on X11 in a process that can start no thread, from before its event loop runs
// or from once it runs: taking the focus waits for no thread (the toolkit's accessibility
// bridge would wait for a D-Bus thread of its own), and the window goes on.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/sanitizer.h"

namespace {

namespace fs = std::filesystem;

bool on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  return platform::find_on_path(name, path ? path : "").has_value();
}

// The next line `child` prints, within `seconds`; none when it prints none.
std::optional<std::string> next_line(const platform::Child& child, int seconds) {
  std::string line;
  for (;;) {
    pollfd ready{child.stdout_fd(), POLLIN, 0};
    if (::poll(&ready, 1, seconds * 1000) != 1) return std::nullopt;
    char c = 0;
    if (::read(child.stdout_fd(), &c, 1) != 1) return std::nullopt;
    if (c == '\n') return line;
    line += c;
  }
}

}  // namespace

TEST(QtWithoutThreads, AWindowTakesTheFocusAndGoesOnWhenNoThreadCanStart) {
  if (test_support::kSanitized)
    GTEST_SKIP() << "a sanitizer's shadow memory leaves no room under the address-space limit";
  if (!on_path("xvfb-run")) GTEST_SKIP() << "needs xvfb-run";
  const std::string helper = std::string(ORVANE_TEST_HELPERS_DIR) + "/no_thread_window";
  for (const char* when : {"before", "after"}) {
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
