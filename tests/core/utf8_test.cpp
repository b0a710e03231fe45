#include "core/utf8.h"

#include <gtest/gtest.h>

namespace {
const std::string kReplacement = "\xEF\xBF\xBD";
}

TEST(Utf8, ValidityFollowsTheStandard) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"plain ascii", true},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"\xC0\x80", false},          // overlong NUL
      {"\xE0\x80\xAF", false},      // overlong "/"
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\xF0\x9F\x98", false},      // cut short
      {"\x80", false},              // a lone continuation byte
      {"\xFF", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(core::is_valid_utf8(text), valid) << text;
}

TEST(Utf8, LossyConversionReplacesEachMaximalInvalidSequence) {
  const std::pair<std::string, std::string> cases[] = {
      {"ok \xC3\xA9", "ok \xC3\xA9"},
      {"a\xF0\x9F\x98z", "a" + kReplacement + "z"},
      {"\xC0\x80", kReplacement + kReplacement},
      {"\xED\xA0\x80", kReplacement + kReplacement + kReplacement},
      {"\xE2\x82", kReplacement},
      {"\xFF\xFE", kReplacement + kReplacement},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(core::to_utf8_lossy(in), out) << in;
}
