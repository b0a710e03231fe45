// Entry point of the test binary: headless Qt, SIGPIPE ignored as in the program, and a
// home folder of its own for every test.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "gui/check.h"
#include "platform/thread_name.h"
#include "support/test_home.h"

int main(int argc, char** argv) {
  // First, before anything reads HOME or the XDG folders.
  const test_support::TestHome home;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The user's login shell may be slow to start (profile scripts); tests that need a
  // particular shell name it themselves.
  setenv("SHELL", "/bin/sh", 1);
  std::signal(SIGPIPE, SIG_IGN);
  platform::set_current_thread_name("main");
  // Entities touched off the UI thread abort here as in a debug build.
  gui::detail::set_thread_checks(true);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
