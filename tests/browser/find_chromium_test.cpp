// Finding a Chromium that Playwright installed: the newest build's program, whichever
// platform folder holds it; folders and other browsers' builds do not count.
#include <gtest/gtest.h>

#include <fstream>

#include "browser/launch.h"
#include "platform/tool_lookup.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class PlaywrightChromium : public ::testing::Test {
 protected:
  PlaywrightChromium() { env.set("HOME", home.string()).unset("ORVANE_CHROME"); }
  fs::path program(const std::string& rel) {
    fs::path p = cache / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "#!/bin/sh\n";
    fs::permissions(p, fs::perms::owner_all);
    return p;
  }
  test_support::TempDir dir;
  fs::path home = dir.path() / "home";
  fs::path cache = home / ".cache" / "ms-playwright";
  test_support::ScopedEnv env;
};

TEST_F(PlaywrightChromium, TakesTheNewestBuildsProgram) {
  EXPECT_FALSE(browser::find_playwright_chromium());  // no cache folder at all
  program("chromium-1100/chrome-linux/chrome");
  fs::path newest = program("chromium-1200/chrome-linux64/chrome");
  program("chromium-1200/chrome-linux/chrome");
  fs::create_directories(cache / "chromium-1300" / "chrome-linux64" / "chrome");  // a folder
  program("firefox-1400/chrome-linux64/chrome");
  program("chromium_headless_shell-1500/chrome-linux64/chrome");
  EXPECT_EQ(browser::find_playwright_chromium(), newest);

  // Where nothing on the search path is a Chromium, the whole search lands there too.
  const std::string path = platform::extended_path_env();
  bool on_path = false;
  for (const std::string& name : browser::kChromiumNames)
    on_path = on_path || platform::find_on_path(name, path).has_value();
  if (!on_path) EXPECT_EQ(browser::find_chromium(), newest);
}

TEST_F(PlaywrightChromium, AnOlderLinuxBuildIsFoundToo) {
  fs::path old = program("chromium-1000/chrome-linux/chrome");
  EXPECT_EQ(browser::find_playwright_chromium(), old);
}

}  // namespace
