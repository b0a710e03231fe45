#include "core/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Base64Test, DecodesWhatItEncodesForEveryRemainder) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<char>((i * 37 + 11) & 0xff));
  for (size_t n : {0, 1, 2, 3, 4, 5, 299, 300}) {
    const std::string part = bytes.substr(0, n);
    const auto decoded = core::base64_decode(core::base64_encode(part));
    ASSERT_TRUE(decoded) << n;
    EXPECT_EQ(*decoded, part) << n;
  }
}

TEST(Base64Test, KnownTextsAndRejectedOnes) {
  struct Case {
    const char* text;
    std::optional<std::string> bytes;
  };
  const Case cases[] = {
      {"", ""},
      {"TWFu", "Man"},
      {"TWE=", "Ma"},
      {"TQ==", "M"},
      {"+/+/", "\xfb\xff\xbf"},
      {"TWF", std::nullopt},       // not a whole group
      {"TW=u", std::nullopt},      // padding inside the last group
      {"TQ=u", std::nullopt},      // padding before a letter
      {"T===", std::nullopt},      // too much padding
      {"====", std::nullopt},      // nothing but padding
      {"TWE=TWFu", std::nullopt},  // padding before the end
      {"TW\nu", std::nullopt},     // a line break
      {"TW-u", std::nullopt},      // the URL alphabet
  };
  for (const Case& c : cases) EXPECT_EQ(core::base64_decode(c.text), c.bytes) << c.text;
}

}  // namespace
