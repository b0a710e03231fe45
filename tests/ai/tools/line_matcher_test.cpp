#include "ai/tools/line_matcher.h"

#include <gtest/gtest.h>

using ai::tools::LiteralFinder;

TEST(LiteralFinder, OnlyForPlainPatternsWithAPieceThatFoldsWithinAscii) {
  struct Case {
    const char* pattern;
    bool case_sensitive;
    std::optional<std::string> needle;
  };
  for (const Case& c : {
           Case{"sigaltstack", false, "igalt"},
           Case{"sigaltstack", true, "sigaltstack"},
           Case{"Hello World", false, "hello world"},
           Case{"caf\xC3\xA9 menu", false, " menu"},
           Case{"ks", false, std::nullopt},
           Case{"ab", true, std::nullopt},
           Case{"a.b", true, std::nullopt},
           Case{"x+", false, std::nullopt},
           Case{"\\bword", false, std::nullopt},
       }) {
    auto finder = LiteralFinder::for_pattern(c.pattern, c.case_sensitive);
    EXPECT_EQ(finder ? std::optional(finder->needle()) : std::nullopt, c.needle) << c.pattern;
  }
}

TEST(LiteralFinder, FindsEveryPlaceWhateverItsAlignment) {
  auto folded = LiteralFinder::for_pattern("NeedlE", false);
  auto exact = LiteralFinder::for_pattern("NeedlE", true);
  ASSERT_TRUE(folded && exact);
  for (size_t at = 0; at < 70; ++at) {
    for (size_t tail = 0; tail < 3; ++tail) {
      std::string text(at, '-');
      text += "nEEDLe" + std::string(tail, '-');
      EXPECT_EQ(folded->find(text, 0), at) << at << "/" << tail;
      EXPECT_EQ(exact->find(text, 0), std::string_view::npos) << at;
      text.replace(at, 6, "NeedlE");
      EXPECT_EQ(exact->find(text, 0), at);
      EXPECT_EQ(folded->find(text, at + 1), std::string_view::npos);
    }
  }
  // Bytes that only look alike once 0x20 is added do not count.
  EXPECT_EQ(folded->find("NEEDL%", 0), std::string_view::npos);
  EXPECT_EQ(LiteralFinder::for_pattern("a@b", false)->find("a`b a@b", 0), 4u);
}
