// Started where no window can open, the program says in one line what is missing and
// exits with code 1, writing no crash report.
#include <gtest/gtest.h>

#include <filesystem>

#include "gui/qt/application.h"
#include "platform/process.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

TEST(NoDisplay, TheLineSaysWhatIsMissing) {
  struct Case {
    const char* failure;
    const char* display;
    const char* wayland;
    const char* line;
  };
  // A failure text is repeated only when a display was named, as in the first case. With both
  // variables null or empty, the line says that neither is set, whatever the failure text. With
  // only WAYLAND_DISPLAY set and no failure text, it falls back to the general wording.
  const Case cases[] = {
      {"could not connect to display :999", ":999", nullptr,
       "Orvane needs a graphical display: could not connect to display :999."},
      {"could not connect to display ", nullptr, nullptr,
       "Orvane needs a graphical display: neither DISPLAY nor WAYLAND_DISPLAY is set."},
      {"", "", "", "Orvane needs a graphical display: neither DISPLAY nor WAYLAND_DISPLAY is set."},
      {"", nullptr, "wayland-7",
       "Orvane needs a graphical display: the window system could not be reached."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gui::qt::no_display_message(c.failure, c.display, c.wayland), c.line);
}

TEST(NoDisplay, TheProgramExitsWithOneLineAndNoCrashReport) {
  std::string display;
  // Takes the first number from 987 to 1099 that has no X11 socket file, so that connecting fails.
  // If all are in use, display stays empty and the test is skipped.
  for (int n = 987; n < 1100 && display.empty(); ++n)
    if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) display = ":" + std::to_string(n);
  if (display.empty()) GTEST_SKIP() << "every display number tried has a server";
  test_support::TempDir dir;
  platform::SpawnOptions options;
  options.argv = {(fs::path(ORVANE_TEST_HELPERS_DIR).parent_path() / "orvane").string()};
  options.env = {{"DISPLAY", display},
                 {"QT_QPA_PLATFORM", "xcb"},
                 {"HOME", dir.path().string()},
                 {"XDG_CONFIG_HOME", (dir / "config").string()},
                 {"XDG_DATA_HOME", (dir / "data").string()},
                 {"XDG_STATE_HOME", (dir / "state").string()}};
  // The test's own environment may carry these; without WAYLAND_DISPLAY, the X display chosen
  // above is the only one named to the program.
  options.env_remove = {"WAYLAND_DISPLAY", "XAUTHORITY"};
  options.cwd = dir.path();
  platform::RunOptions limits;
  limits.timeout = std::chrono::seconds(60);
  auto run = platform::run(options, limits);
  ASSERT_TRUE(run.ok()) << run.message();
  EXPECT_EQ(run->status.code, 1) << run->status.describe();
  // Compares the whole error output, so a second line from the program or its toolkit fails the
  // test too.
  EXPECT_EQ(run->err,
            "Orvane needs a graphical display: could not connect to display " + display + ".\n");
  EXPECT_EQ(run->out, "");
  // Looks under the XDG_STATE_HOME given above, so a crash.log in the user's real state folder
  // cannot affect the result.
  EXPECT_FALSE(fs::exists(dir / "state" / "orvane" / "crash.log"));
}
