#include "ai/tools/read_file.h"

#include <gtest/gtest.h>

#include "temp_project.h"

using ai::tools::format_lines;
using test_support::TempProject;

namespace {

std::string lines(int count, const std::string& each = "x") {
  std::string text;
  for (int i = 0; i < count; ++i) text += each + "\n";
  return text;
}

}  // namespace

TEST(FormatLines, RangesAndMessages) {
  struct Case {
    std::string text;
    std::optional<uint64_t> start, end;
    std::string expected;
  };
  for (const Case& c : {
           Case{"", {}, {}, "(empty file)"},
           Case{"\n", {}, {}, "    1\t\n"},
           Case{"fn main() {}", {}, {}, "    1\tfn main() {}\n"},
           Case{"a\r\nb\rc\n", {}, {}, "    1\ta\n    2\tb\rc\n"},
           Case{"a\nb\nc\n", 5, {}, "The file has only 3 lines."},
           Case{"a\nb\nc\n", 0, 1, "    1\ta\n"},
           Case{"a\nb\nc\n", 2, 99, "    2\tb\n    3\tc\n"},
           Case{"a\nb\nc\n", 3, 2, ""},
       })
    EXPECT_EQ(format_lines(c.text, c.start, c.end), c.expected) << c.text;
}

TEST(FormatLines, StopsAtTwoThousandLines) {
  std::string out = format_lines(lines(5000), std::nullopt, std::nullopt);
  EXPECT_TRUE(out.ends_with(
      " 2000\tx\n… truncated; the file has 5000 lines. Read the rest with start_line=2001.\n"));
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2001);
}

TEST(FormatLines, StopsOnceTheTextPassesItsByteLimit) {
  std::string out = format_lines(lines(100, std::string(2000, 'y')), std::nullopt, std::nullopt);
  EXPECT_NE(out.find("\n   62\t"), std::string::npos);
  EXPECT_EQ(out.find("\n   63\t"), std::string::npos);
  EXPECT_TRUE(out.ends_with("the file has 100 lines. Read the rest with start_line=63.\n"));
}

TEST(FormatLines, WideLineNumbersPushTheTab) {
  std::string out = format_lines(lines(100001), 100000, 100001);
  EXPECT_EQ(out, "100000\tx\n100001\tx\n");
}

TEST(ReadFileTool, ReadsNumberedTextAndPassesRefusalsOn) {
  TempProject p;
  p.write("ok.txt", "one\ntwo\n");
  p.write("bin.dat", std::string("a\0b", 3));
  EXPECT_EQ(*ai::tools::read_file(p.root(), "ok.txt", 2, std::nullopt), "    2\ttwo\n");
  EXPECT_EQ(ai::tools::read_file(p.root(), "bin.dat", {}, {}).message(),
            "The file looks like a binary file.");
  EXPECT_EQ(ai::tools::read_file(p.root(), "../x", {}, {}).message(),
            "“../x” is outside the project.");
}
