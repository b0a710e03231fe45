#include "core/ascii.h"

#include <gtest/gtest.h>

TEST(Ascii, OnlyTheAsciiLettersChangeCase) {
  EXPECT_EQ(core::ascii_lower("Content-Length: ÄB @[`{"), "content-length: Äb @[`{");
  EXPECT_EQ(core::ascii_lower("\xC3\x84"), "\xC3\x84");  // "Ä" is left as it is
  EXPECT_TRUE(core::ascii_iequals("Content-LENGTH", "content-length"));
  EXPECT_FALSE(core::ascii_iequals("content-length", "content-lengt"));
  EXPECT_FALSE(core::ascii_iequals("@", "`"));  // one apart from "A" and "a", not letters
  EXPECT_FALSE(core::ascii_iequals("\xC3\x84", "\xC3\xA4"));
}
