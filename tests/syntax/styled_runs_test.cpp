/*
 * Checks how split_styled_runs cuts a line into runs of one look from highlight spans and
 * diagnostic marks. A table of named lines gives the expected runs by hand. A second test passes
 * random input both to the real function and to split_by_search, a plain search per run that
 * serves as the reference, and demands equal results. A change of the rules therefore has to be
 * made in the table and in the reference together.
 */
#include "syntax/styled_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

using syntax::DiagnosticMark;
using syntax::HighlightSpan;
using syntax::StyledRun;
using syntax::TokenKind;
using syntax::Underline;

namespace {

// Expected colours are spelled out here, so a change of the colours in the code under test shows
// up as a failure. The last three belong to severities 0, 1 and 2.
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
// Stands in the namespace of StyledRun because gtest finds PrintTo by the type of its argument. An
// underline is shown by its colour alone.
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

// Runs follow the edges of spans and marks after these are cut to the line: a mark from 1 to 99 on
// "abc" gives runs of 1 and 2. Offsets are bytes while run lengths are columns, so "a", a tab and
// "b" are 3 bytes but 1 + 4 + 1 = 6 columns. One mark decides both the underline and the fading of
// a run; the others that cover it add nothing.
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
      // gtest allows only letters, digits and underscores in a test name, so "empty line" becomes
      // "empty_line". Case names must still differ after this.
      std::string name = info.param.name;
      for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

namespace {

// The split as first written: every run searches all spans and marks for its start.
std::vector<StyledRun> split_by_search(std::string_view line,
                                       const std::vector<HighlightSpan>& spans,
                                       const std::vector<DiagnosticMark>& marks, float unit) {
  std::size_t len = line.size();
  // For an empty line both entries are 0 and unique leaves one cut, so the loop below makes no
  // run.
  std::vector<std::size_t> cuts{0, len};
  for (const auto& s : spans)
    cuts.insert(cuts.end(), {std::min(s.start, len), std::min(s.end, len)});
  for (const auto& m : marks)
    cuts.insert(cuts.end(), {std::min(m.start, len), std::min(m.end, len)});
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  auto covers = [](const auto& item, std::size_t at) { return item.start <= at && at < item.end; };
  std::vector<StyledRun> runs;
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    std::size_t a = cuts[i];
    std::string_view text = line.substr(a, cuts[i + 1] - a);
    // A tab adds 3 to its own byte to make four columns.
    StyledRun run{
        text.size() + 3 * static_cast<std::size_t>(std::count(text.begin(), text.end(), '\t')),
        kPlain, 1, std::nullopt};
    // The first span in list order wins where spans overlap, so the order the caller gives
    // matters.
    for (const auto& s : spans)
      if (covers(s, a)) {
        run.color = syntax::token_color(s.kind);
        break;
      }
    const DiagnosticMark* best = nullptr;
    // The strict comparison keeps the earlier of two equally severe marks; a smaller number is
    // more severe.
    for (const auto& m : marks)
      if (covers(m, a) && (best == nullptr || m.severity < best->severity)) best = &m;
    if (best != nullptr && best->severity != syntax::kNoSeverity) {
      if (best->faded) run.alpha = 0.5f;
      constexpr std::uint32_t kColors[] = {kError, kWarning, kInformation};
      // Severity 3 has no colour in the table: such a mark can fade its run but gets no underline.
      if (best->severity < 3) run.underline = Underline{kColors[best->severity], 1.4f * unit, true};
    }
    runs.push_back(run);
  }
  return runs;
}

}  // namespace

// Overlapping, unsorted, empty and out-of-range spans and marks, as any caller may pass.
TEST(StyledRunsSweep, GivesTheRunsOfTheSearchingSplit) {
  // A fixed seed gives the same rounds on every run, so a reported round number can be run again.
  std::mt19937 random(18);
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  for (int round = 0; round < 300; ++round) {
    std::string line(below(60), 'a');
    for (char& c : line)
      if (below(8) == 0) c = '\t';
    std::vector<HighlightSpan> spans(below(12));
    for (auto& s : spans) {
      // The line has at most 59 bytes, so starts up to 69 also put spans and marks wholly beyond
      // its end. About one span in four is made empty on purpose.
      s.start = below(70);
      s.end = below(4) == 0 ? s.start : s.start + below(30);
      s.kind = static_cast<TokenKind>(below(9));
    }
    std::vector<DiagnosticMark> marks(below(6));
    for (auto& m : marks) {
      m.start = below(70);
      m.end = m.start + below(30);
      m.severity = below(5) == 0 ? syntax::kNoSeverity : static_cast<std::uint8_t>(below(4));
      m.faded = below(2) == 0;
    }
    ASSERT_EQ(syntax::split_styled_runs(line, spans, marks, 1.5f),
              split_by_search(line, spans, marks, 1.5f))
        << "round " << round;
  }
}
