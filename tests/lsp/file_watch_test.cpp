/*
 * Checks glob matching with a table of patterns and paths, then two patterns that must be refused.
 */
#include "lsp/file_watch.h"

#include <gtest/gtest.h>

namespace {

TEST(LspGlobPattern, MatchesAsServersWriteThem) {
  struct Case {
    const char* pattern;
    const char* path;
    bool matches;
  };
  const Case cases[] = {
      {"**/*.go", "/p/main.go", true},
      {"**/*.go", "main.go", true},
      {"**/*.go", "/p/main.go.orig", false},
      {"*.go", "/p/main.go", false},  // "*" stays within one segment
      {"*.go", "main.go", true},
      {"**/*.{go,mod,sum}", "/p/go.sum", true},
      {"**/*.{go,mod,sum}", "/p/go.work", false},
      {"src/**/test_?.py", "src/a/b/test_1.py", true},
      {"src/**/test_?.py", "src/test_1.py", true},
      {"src/**/test_?.py", "src/test_12.py", false},
      {"src/**", "src/a/b", true},
      {"lib[0-9].c", "lib7.c", true},
      {"lib[!0-9].c", "lib7.c", false},
      {"lib[!0-9].c", "libx.c", true},
      {"[abc", "[abc", true},  // an unclosed class is plain text
      {"a.(c)", "a.(c)", true},
      {"a+b", "aab", false},
  };
  for (const Case& c : cases) {
    auto glob = lsp::GlobPattern::compile(c.pattern);
    ASSERT_TRUE(glob) << c.pattern;
    EXPECT_EQ(glob->matches(c.path), c.matches) << c.pattern << " on " << c.path;
  }
  // An unclosed brace makes compile() fail, unlike the unclosed bracket above, so callers must
  // handle an empty result.
  EXPECT_FALSE(lsp::GlobPattern::compile("{a,b"));
  EXPECT_FALSE(lsp::GlobPattern::compile(""));
}

}  // namespace
