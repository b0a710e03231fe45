/*
 * Checks that path text passes through unchanged on Linux, backslashes, Windows prefixes and dot
 * segments included, except that bytes which are not valid UTF-8 are replaced.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

TEST(Paths, ToSlashKeepsLinuxPathsAndReplacesInvalidBytes) {
  // The stray bytes FF and FE each yield their own U+FFFD (EF BF BD), while the cut-off sequence
  // E2 82 yields a single one.
  const std::pair<const char*, const char*> cases[] = {
      {"/home/ana/project/src/main.rs", "/home/ana/project/src/main.rs"},
      // "\" is an ordinary file-name character here, so it stays.
      {"/home/ana/odd\\name.txt", "/home/ana/odd\\name.txt"},
      {"C:\\Users\\ana", "C:\\Users\\ana"},
      {"relative//doubled/trailing/", "relative//doubled/trailing/"},
      {"/tmp/bad\xFF\xFEname", "/tmp/bad\xEF\xBF\xBD\xEF\xBF\xBDname"},
      {"/tmp/cut\xE2\x82", "/tmp/cut\xEF\xBF\xBD"},
      {"/tmp/caf\xC3\xA9", "/tmp/caf\xC3\xA9"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(platform::to_slash(in), out) << in;
}

TEST(Paths, SimplifiedReturnsItsInput) {
  for (const char* p : {"\\\\?\\C:\\Users\\ana", "\\\\?\\UNC\\server\\share", "/home/ana/.",
                        "/home/ana/../x", "relative/path", "/"}) {
    // Compares native strings because path equality goes element by element and overlooks repeated
    // separators.
    EXPECT_EQ(platform::simplified(p).native(), p);
  }
}
