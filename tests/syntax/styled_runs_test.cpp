#include "syntax/styled_runs.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using syntax::DiagnosticMark;
using syntax::HighlightSpan;
using syntax::StyledRun;
using syntax::TokenKind;
using syntax::Underline;

namespace {

constexpr std::uint32_t kPlain = 0xD4D4D3;
constexpr std::uint32_t kString = 0x9FC79A;
constexpr std::uint32_t kKeyword = 0xC58BD6;
constexpr std::uint32_t kError = 0xF0646E;
constexpr std::uint32_t kWarning = 0xE5B358;
constexpr std::uint32_t kInformation = 0x6FB0E0;

StyledRun run(std::size_t length, std::uint32_t color, std::optional<std::uint32_t> wavy = {},
              float alpha = 1) {
  StyledRun r{length, color, alpha, std::nullopt};
  if (wavy) r.underline = Underline{*wavy, 1.4f * 2, true};
  return r;
}

struct Case {
  std::string name;
  std::string line;
  std::vector<HighlightSpan> spans;
  std::vector<DiagnosticMark> marks;
  std::vector<StyledRun> runs;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

}  // namespace

namespace syntax {
void PrintTo(const StyledRun& r, std::ostream* os) {
  *os << "{len " << r.length << ", #" << std::hex << r.color << std::dec << ", alpha " << r.alpha;
  if (r.underline) *os << ", underline #" << std::hex << r.underline->color << std::dec;
  *os << "}";
}
}  // namespace syntax

class StyledRunsTest : public testing::TestWithParam<Case> {};

TEST_P(StyledRunsTest, CutsTheLineAtSpanAndMarkEdges) {
  const Case& c = GetParam();
  EXPECT_EQ(syntax::split_styled_runs(c.line, c.spans, c.marks, 2.0f), c.runs);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, StyledRunsTest,
    testing::Values(
        Case{"empty line", "", {}, {}, {}},
        Case{"one run per span",
             "let x",
             {{0, 3, TokenKind::Keyword}, {3, 5, TokenKind::Plain}},
             {},
             {run(3, kKeyword), run(2, kPlain)}},
        Case{"uncovered bytes are plain",
             "abcdef",
             {{2, 4, TokenKind::String}},
             {},
             {run(2, kPlain), run(2, kString), run(2, kPlain)}},
        Case{"marks split runs",
             "abcdef",
             {{0, 6, TokenKind::String}},
             {{2, 4, 1, false}},
             {run(2, kString), run(2, kString, kWarning), run(2, kString)}},
        Case{"spans and marks are cut at the line end",
             "abc",
             {{0, 10, TokenKind::String}},
             {{1, 99, 2, false}},
             {run(1, kString), run(2, kString, kInformation)}},
        Case{"the most severe overlapping mark wins",
             "abcdef",
             {},
             {{0, 6, 1, false}, {2, 4, 0, false}},
             {run(2, kPlain, kWarning), run(2, kPlain, kError), run(2, kPlain, kWarning)}},
        Case{"a tab counts four columns", "a\tb", {{0, 3, TokenKind::Plain}}, {}, {run(6, kPlain)}},
        Case{"unnecessary hint fades without underline",
             "abc",
             {},
             {{0, 3, 3, true}},
             {run(3, kPlain, std::nullopt, 0.5f)}},
        Case{"only the chosen mark fades",
             "abc",
             {},
             {{0, 3, 3, true}, {0, 3, 0, false}},
             {run(3, kPlain, kError)}},
        Case{"the earlier of equally severe marks decides",
             "abcd",
             {},
             {{0, 4, 1, true}, {0, 4, 1, false}},
             {run(4, kPlain, kWarning, 0.5f)}},
        Case{"severity none marks nothing", "ab", {}, {{0, 2, 255, true}}, {run(2, kPlain)}}),
    [](const testing::TestParamInfo<Case>& info) {
      std::string name = info.param.name;
      for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });
