// A window on X11 presents its own image: a whole frame through shared memory, a small
// change copied into the request, scrolled pixels moved in the image, a caret's blinks
// copied from what an earlier blink of the frame painted, the image's pages given back at
// rest (mapped again as a key comes, what is then painted shown alone, a move painted whole), and a
// fading card's steps over text composited by the server, and the server then holds the pixels of
// each frame painted whole (a composited step's within the server's rounding), opaque or
// see-through.
#include <signal.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/child_lines.h"

using test_support::next_line;
using test_support::on_path;

namespace {

// Ends a child when the test leaves its scope, failed or not.
struct Ended {
  platform::Child& child;
  ~Ended() {
    child.signal_group(SIGKILL);
    child.wait();
  }
};

}  // namespace

TEST(QtOwnPresents, TheServerHoldsEachFrameWhetherSharedCopiedOrMoved) {
  if (!on_path("Xvfb")) GTEST_SKIP() << "needs Xvfb (Debian's xvfb)";
  // A server of the test's own, on a display it picks and names.
  platform::SpawnOptions server;
  server.argv = {"Xvfb", "-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"};
  auto xvfb = platform::spawn(server);
  ASSERT_TRUE(xvfb.ok()) << xvfb.message();
  const Ended server_ends{*xvfb};
  const auto display = next_line(*xvfb, 30);
  ASSERT_TRUE(display) << "Xvfb named no display";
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
      "rest given back",
      "rest_key mapped",
      "rest_key_drew_nothing given back",
      "rest_small copied ok",
      "rest_down shared ok",
      "caret shared ok",
      "blink_off copied painted ok",
      "blink_on copied painted ok",
      "blink_off_again copied kept ok",
      "blink_on_again copied kept ok",
      "new_frame copied ok",
      "new_frame_blink_off copied painted ok",
      "new_frame_blink_on copied painted ok",
      "rest_blinking given back",
      "rest_blink_off copied kept ok",
      "rest_blink_on copied kept ok",
      "rest_scrolled shared ok",
      "fade_third composited ok",
      "fade_half composited ok",
      "fade_most composited ok",
      "fade_moved copied ok",
      "fade_again composited ok",
      "moved_beside copied ok",
      "fade_and_mark composited+copied ok",
      "fade_end composited ok",
      "card_drawn_anew copied ok",
      "plain_fade_first composited+shared ok",
      "plain_fade_second composited+copied ok",
      "plain_fade_marked composited+filled+copied ok",
      "end",
  };
  for (const char* look : {"opaque", "alpha"}) {
    SCOPED_TRACE(look);
    // The opaque window's box under the card is filled by the server, and nothing is sent;
    // the see-through one's lets what is under it show, and is painted here.
    std::vector<std::string> want_here = want;
    if (std::string(look) == "opaque")
      for (std::string& line : want_here)
        if (line.starts_with("plain_fade_first") || line.starts_with("plain_fade_second"))
          line = line.substr(0, line.find(' ')) + " composited+filled ok";
    platform::SpawnOptions options;
    options.argv = {helper, look};
    options.env = {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":" + *display}};
    auto child = platform::spawn(options);
    ASSERT_TRUE(child.ok()) << child.message();
    const Ended child_ends{*child};
    for (const std::string& line : want_here) {
      const auto got = next_line(*child, 30);
      ASSERT_TRUE(got) << "no line where \"" << line << "\" was due";
      EXPECT_EQ(*got, line);
    }
  }
}
