/*
 * Checks that the HTTP library loaded at run time is shared between callers, keeps working during
 * process exit, and is refused with an exact reason when the named file can't serve. The first two
 * tests use the process-wide accessor, while the last loads files by name.
 */
#include "platform/curl_loader.h"

#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "platform/archive_loader.h"

namespace {

TEST(CurlLoader, LoadsTheSystemLibraryOnce) {
  auto first = platform::curl();
  ASSERT_TRUE(first.ok()) << first.message();
  auto second = platform::curl();
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*first, *second);
  CURL* handle = (*first)->easy_init();
  ASSERT_NE(handle, nullptr);
  (*first)->easy_cleanup(handle);
}

// A stream or download thread may still be at work when the program exits; the loaded
// libraries must outlive the exit handlers, or that thread aborts the exit.
TEST(CurlLoader, TheLibrariesStayUsableWhileTheProgramExits) {
  // The statement runs in a child process, so neither the endless thread nor the exit touches the
  // test runner. An abort would end the child by a signal instead of code 0.
  EXPECT_EXIT(
      {
        ASSERT_TRUE(platform::curl().ok());
        ASSERT_TRUE(platform::archive_library().ok());
        std::thread([] {
          for (;;) {
            if (!platform::curl().ok() || !platform::archive_library().ok()) std::abort();
          }
        }).detach();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST(CurlLoader, NamesWhatIsMissing) {
  struct Case {
    const char* file;
    const char* message_start;
  };
  // libc.so.6 does load, so it gets as far as the check for the functions.
  const Case cases[] = {
      {"liborvane-no-such-library.so.0",
       "the HTTP library liborvane-no-such-library.so.0 could not be loaded: "},
      {"libc.so.6",
       "the HTTP library libc.so.6 is not a usable libcurl: it has no curl_global_init"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto loaded = platform::load_curl(c.file);
    ASSERT_FALSE(loaded.ok());
    EXPECT_TRUE(loaded.message().starts_with(c.message_start)) << loaded.message();
  }
}

}  // namespace
