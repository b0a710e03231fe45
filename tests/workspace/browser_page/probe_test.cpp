#include "workspace/browser_page/probe.h"

#include <gtest/gtest.h>

#include "platform/process.h"

namespace {

// Each port is tried on a thread of its own; where none can start (a memory or task
// limit) the ports are tried in turn instead of the program ending.
TEST(DevServerProbe, WithoutRoomForAThreadThePortsAreTriedInTurn) {
  platform::SpawnOptions options;
  options.argv = {std::string(ORVANE_TEST_HELPERS_DIR) + "/thread_limit_child", "probe"};
  auto run = platform::run(options);
  ASSERT_TRUE(run.ok()) << run.message();
  EXPECT_TRUE(run->status.success()) << run->status.describe() << "\n" << run->out;
  EXPECT_TRUE(run->out.starts_with("thread: Resource temporarily unavailable\nopen ports: "))
      << run->out;
}

}  // namespace
