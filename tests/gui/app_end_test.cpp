// The application ending while background jobs still use the toolkit's image code: the
// jobs under way finish their use before the toolkit goes, none starts one after it, and
// the program's exit runs with no thread inside Qt.
#include <cstdint>
#include <cstdlib>
#include <latch>
#include <string>

#include <gtest/gtest.h>

#include "gui/app.h"
#include "gui/qt/platform.h"
#include "platform/image_codec.h"

namespace {

// An uncompressed 24-bit BMP of `side` × `side` pixels of one colour.
std::string bmp(uint32_t side) {
  const uint32_t row = (side * 3 + 3) / 4 * 4;
  auto le32 = [](uint32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  };
  std::string b =
      "BM" + le32(54 + row * side) + le32(0) + le32(54) + le32(40) + le32(side) + le32(side);
  b += std::string("\x01\0\x18\0", 4) + le32(0) + le32(row * side) + le32(2835) + le32(2835) +
       le32(0) + le32(0);
  return b + std::string(size_t{row} * side, '\x7f');
}

// Ends an application whose pool runs eight jobs that use the image codec without end,
// then exits the program.
[[noreturn]] void end_the_app_with_image_jobs_running() {
  static int argc = 1;
  static char name[] = "t";
  static char* argv[] = {name, nullptr};
  // Kept for the whole exit: the jobs read them until the process is gone.
  const auto* image = new std::string(bmp(1500));
  auto* started = new std::latch(8);
  {
    gui::App app;
    app.set_platform(gui::qt::create_platform(app, argc, argv));
    for (int i = 0; i < 8; ++i) {
      app.background_pool().submit([image, started] {
        started->count_down();
        // Decoded and encoded as a JPEG again and again, as a paste of a large picture
        // is, until the process ends.
        for (;;) (void)platform::image::prepare_for_model(*image, "big.bmp");
      });
    }
    started->wait();
  }
  std::exit(0);
}

}  // namespace

TEST(AppEndDeathTest, ImageJobsStillRunningWhenTheAppEndsLeaveTheExitClean) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The toolkit going under a decode crashed about one end in three: ten ends catch it.
  for (int run = 0; run < 10; ++run) {
    SCOPED_TRACE(run);
    EXPECT_EXIT(end_the_app_with_image_jobs_running(), testing::ExitedWithCode(0), "");
  }
}
