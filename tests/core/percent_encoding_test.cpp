/*
 * Pins percent-encoding byte by byte: whatever is neither unreserved nor listed in the second
 * argument becomes % and two upper-case hex digits, even NUL.
 */
#include "core/percent_encoding.h"

#include <gtest/gtest.h>

TEST(PercentEncoding, KeepsUnreservedBytesAndTheOnesAsked) {
  EXPECT_EQ(core::percent_encode("feature/x y#1", "/"), "feature/x%20y%231");
  EXPECT_EQ(core::percent_encode("caf\xC3\xA9-._~", "/"), "caf%C3%A9-._~");
  EXPECT_EQ(core::percent_encode("a?b&c=d%", "/"), "a%3Fb%26c%3Dd%25");
  EXPECT_EQ(core::percent_encode("/c:/a b", "/:"), "/c:/a%20b");
  EXPECT_EQ(core::percent_encode("/c:/a", ""), "%2Fc%3A%2Fa");
  EXPECT_EQ(core::percent_encode(std::string_view("\xFF\0", 2), "/"), "%FF%00");
}
