/*
 * Runs a table of snippets through parse and compares the plain text and the one selection that
 * come out, for unfinished and escaped input too.
 */
#include "lsp/snippet.h"

#include <gtest/gtest.h>

namespace {

TEST(LspSnippet, ExpandsToTextAndSelection) {
  struct Case {
    std::string snippet;
    std::string text;
    // Byte offsets into text, with end exclusive: é takes two bytes, so selecting it gives 0 to 2.
    size_t start;
    size_t end;
  };
  // The lowest nonzero stop is selected wherever it stands, so stop 1 after "second " gives 7 to
  // 12; plain text puts the caret at its end.
  const Case cases[] = {
      {"name(${1:a}, ${2:b})$0", "name(a, b)", 5, 6},
      {"done$0", "done", 4, 4},
      {"plain text", "plain text", 10, 10},
      {"${1|one,two|}", "one", 0, 3},
      {"${1|solo|} x", "solo x", 0, 4},
      {"\\$1 cost", "$1 cost", 7, 7},
      {"${name:file}.txt", "file.txt", 8, 8},
      {"$name!", "!", 1, 1},
      {"${TM_SELECTED_TEXT}", "", 0, 0},
      {"${2:second} ${1:first}", "second first", 7, 12},
      {"${1:x} ${1:y}", "x y", 0, 1},
      {"\\n", "\\n", 2, 2},
      {"\\\\ \\} \\", "\\ } \\", 5, 5},
      {"a}b", "a}b", 3, 3},
      {"${1:outer ${2:inner} end}", "outer inner end", 0, 15},
      {"${2:a ${1:b}}", "a b", 2, 3},
      {"$0x${0:y}", "xy", 0, 0},
      {"cost: $ 5, $", "cost: $ 5, $", 12, 12},
      {"${99999999999:big}", "big", 0, 3},
      {"${1:unterminated", "unterminated", 0, 12},
      {"${1|a,b", "a", 0, 1},
      {"${1|a\\,b|}", "a\\", 0, 2},
      {"${3}x$2", "x", 1, 1},
      {"${1:é}ü$2", "\xC3\xA9\xC3\xBC", 0, 2},
      {"${", "", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lsp::snippet::parse(c.snippet), (lsp::snippet::Expansion{c.text, c.start, c.end}))
        << c.snippet;
  }
}

}  // namespace
