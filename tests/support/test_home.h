// The test binary's own home. Before any test runs, HOME and the XDG folders point into a
// temporary folder of the binary's, so that what a test forgets to redirect (a file
// dialog's history, a settings file) never lands in the user's real home; the folder goes
// when the binary ends. A test that cares about these variables still sets them itself
// (scoped_env.h).
#pragma once

#include <filesystem>

namespace test_support {

// Made once, in main. A process the test binary started again (a death test) finds the
// variables set and keeps them: the folder belongs to the process that made it.
class TestHome {
 public:
  TestHome();
  ~TestHome();
  TestHome(const TestHome&) = delete;
  TestHome& operator=(const TestHome&) = delete;

 private:
  std::filesystem::path made_;  // empty when an outer process made the folder
};

// The user's home and cache folder ($XDG_CACHE_HOME, else ~/.cache) as they were when the
// test binary started: for the caches that are kept from one run to the next (npm
// packages the tests install) and for the tools that keep their settings there.
std::filesystem::path user_home_dir();
std::filesystem::path user_cache_dir();

}  // namespace test_support
