/*
 * Checks the replacing of one piece of text by another, where the result is either the whole new
 * text or a sentence telling the model what to do next. A table covers the refusals and plain
 * replacements through a helper that folds both outcomes into one string. A second test calls
 * apply_edit directly for texts with CRLF line ends.
 */
#include "ai/tools/edit.h"

#include <gtest/gtest.h>

using ai::tools::apply_edit;

namespace {

const std::string kNotFound = "old_string was not found in the file.";
const std::string kWhitespace =
    kNotFound +
    " The text exists but whitespace differs; re-read the file and copy the exact "
    "indentation.";
const std::string kReread = kNotFound + " Re-read the file; it may have changed.";

std::string edited(std::string_view text, std::string_view old_string, std::string_view new_string,
                   bool replace_all) {
  auto r = apply_edit(text, old_string, new_string, replace_all);
  return r ? *r : r.message();
}

}  // namespace

TEST(ApplyEdit, Outcomes) {
  struct Case {
    std::string text, old_string, new_string;
    bool replace_all;
    std::string expected;
  };
  // Matches are counted without overlap: "aa" is found in "aaaa" at 0 and 2, so 2 places and not
  // 3, and replacing all gives "bb". Identical strings are refused before any search, since "zz"
  // is not in the text either. An old_string of spaces alone gets the whitespace message.
  for (const Case& c : {
           Case{"a b c", "", "x", false, "old_string is empty. To create a file use write_file."},
           Case{"a b c", "zz", "zz", false,
                "old_string and new_string are identical; nothing to change."},
           Case{"one two", "two", "2", false, "one 2"},
           Case{"one two", "two", "2", true, "one 2"},
           Case{"aaaa", "aa", "b", false,
                "old_string matches 2 places. Include more surrounding lines to make it unique, "
                "or set replace_all."},
           Case{"aaaa", "aa", "b", true, "bb"},
           Case{"x.x.x", ".", "", true, "xxx"},
           Case{"fn f() {\n\treturn 1;\n}\n", "fn f() {\n    return 1;", "", false, kWhitespace},
           Case{"  if x:\n    y\n", "if x:\n  y", "", false, kWhitespace},
           Case{"  if x:\n    y\n", "if z:", "", false, kReread},
           Case{"abc", "   ", "x", false, kWhitespace},
       })
    EXPECT_EQ(edited(c.text, c.old_string, c.new_string, c.replace_all), c.expected)
        << c.text << " / " << c.old_string;
}

// Lines reach the model without "\r"; an edit of a CRLF file must still apply and keep
// its line ends.
TEST(ApplyEdit, CrlfFilesMatchAndKeepTheirLineEnds) {
  const std::string text = "first\r\nsecond\r\nthird\r\n";
  EXPECT_EQ(*apply_edit(text, "first\nsecond", "one\ntwo\nthree", false),
            "one\r\ntwo\r\nthree\r\nthird\r\n");
  EXPECT_EQ(*apply_edit(text, "third", "3\n4", false), "first\r\nsecond\r\n3\r\n4\r\n");
  // Strings that already hold "\r\n" must not gain a second "\r".
  EXPECT_EQ(*apply_edit(text, "second\r\n", "2\r\n", false), "first\r\n2\r\nthird\r\n");
  EXPECT_EQ(apply_edit(text, "first\nthird", "x", false).message(), kReread);
  // A file with "\n" line ends is left as it is.
  EXPECT_EQ(*apply_edit("a\nb\n", "a\nb", "c\nd", false), "c\nd\n");
}
