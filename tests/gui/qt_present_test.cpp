// A window on X11 presents its own image: a whole frame through shared memory, a small
// change copied into the request, and scrolled pixels moved in the image, and the server
// then holds the pixels of each frame painted whole, opaque or see-through.
#include <signal.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/child_lines.h"

using test_support::next_line;
using test_support::on_path;

TEST(QtOwnPresents, TheServerHoldsEachFrameWhetherSharedCopiedOrMoved) {
  if (!on_path("xvfb-run") || !on_path("Xvfb"))
    GTEST_SKIP() << "needs Xvfb and xvfb-run (Debian's xvfb)";
  const std::string helper = std::string(ORVANE_TEST_HELPERS_DIR) + "/x11_present_window";
  // Each step's frame, and the way its present must go: the whole window and the grid's
  // area shown again after a move hold more pixels than the copied presents may.
  const std::vector<std::string> want = {
      "whole shared ok",
      "small copied ok",
      "down shared ok",
      "up shared ok",
      "left shared ok",
      "right_up shared ok",
      "end",
  };
  for (const char* look : {"opaque", "alpha"}) {
    SCOPED_TRACE(look);
    platform::SpawnOptions options;
    options.argv = {"xvfb-run", "-a", "-s", "-screen 0 640x480x24 -nolisten tcp", helper, look};
    options.env = {{"QT_QPA_PLATFORM", "xcb"}};
    auto child = platform::spawn(options);
    ASSERT_TRUE(child.ok()) << child.message();
    for (const std::string& line : want) {
      const auto got = next_line(*child, 30);
      ASSERT_TRUE(got) << "no line where \"" << line << "\" was due";
      EXPECT_EQ(*got, line);
    }
    child->signal_group(SIGKILL);
    child->wait();
  }
}
