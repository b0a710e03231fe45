#include "core/json_depth.h"

#include <gtest/gtest.h>

#include <string>

TEST(JsonDepth, CountsOnlyTheBracketsOutsideStrings) {
  struct Case {
    std::string text;
    size_t limit;
    bool within;
  };
  const Case cases[] = {
      {"", 0, true},
      {"1", 0, true},
      {"[]", 0, false},
      {"[{}]", 2, true},
      {"[{}]", 1, false},
      {"[[],[],[]]", 2, true},  // siblings do not add up
      {R"(["[[[[", {"a": "{{"}])", 2, true},
      {R"(["\"[[", "\\", [[]]])", 3, true},  // an escaped quote does not end the string
      {R"(["\\", [[]]])", 2, false},         // an escaped backslash does
      {"]]][", 1, true},                     // stray closers do not go below zero
  };
  for (const Case& c : cases)
    EXPECT_EQ(core::json_depth_within(c.text, c.limit), c.within) << c.text << " / " << c.limit;
}
