#include "platform/curl_loader.h"

#include <gtest/gtest.h>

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

TEST(CurlLoader, NamesWhatIsMissing) {
  struct Case {
    const char* file;
    const char* message_start;
  };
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
