/*
 * Checks the line comparison and the grouping of its changes into hunks. Small table-driven cases
 * pin the exact output, while larger generated texts are held against a plain
 * longest-common-subsequence table built here. Results are turned into prefixed strings, so a
 * failure shows the differing lines directly. Generated line vectors go through join to become
 * texts, and reference takes the same vectors unjoined. The random tests use fixed seeds, so a
 * failing input comes back on every run.
 */
#include "text/diff.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using text::DiffLine;
using Kind = text::DiffLine::Kind;

namespace {

// The comparison as "=a", "+x", "-b" entries.
std::vector<std::string> render(const text::LineDiff& d) {
  std::vector<std::string> out;
  // Any kind other than Same and Added comes out as "-".
  for (const DiffLine& l : d.lines)
    out.push_back((l.kind == Kind::Same ? "=" : l.kind == Kind::Added ? "+" : "-") + l.text);
  return out;
}

std::string join(const std::vector<std::string>& lines) {
  std::string out;
  // The last line gets a newline too, which is harmless because a final newline starts no further
  // line. An empty line still counts: it becomes a lone "\n".
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// The comparison by the full table over the middle left after trimming equal leading
// and trailing lines, a removal first on every tie: the reference the banded comparison
// must agree with.
std::vector<std::string> reference(const std::vector<std::string>& a,
                                   const std::vector<std::string>& b) {
  std::size_t p = 0;
  while (p < a.size() && p < b.size() && a[p] == b[p]) ++p;
  // Subtracting p keeps the suffix from overlapping the prefix. With two empty lines against one,
  // p is 1 and the limit is 1 - 1 = 0, so the second empty line stays in o and becomes a removal.
  std::size_t s = 0;
  while (s < std::min(a.size(), b.size()) - p && a[a.size() - 1 - s] == b[b.size() - 1 - s]) ++s;
  std::vector<std::string> o(a.begin() + p, a.end() - s), n(b.begin() + p, b.end() - s);
  // l[i][j] is the length of the longest common subsequence of o from i and n from j. The extra
  // last row and column stay 0 for an exhausted side, and filling runs backwards because each cell
  // reads neighbours at i + 1 and j + 1.
  std::vector<std::vector<unsigned>> l(o.size() + 1, std::vector<unsigned>(n.size() + 1));
  for (std::size_t i = o.size(); i-- > 0;)
    for (std::size_t j = n.size(); j-- > 0;)
      l[i][j] = o[i] == n[j] ? l[i + 1][j + 1] + 1 : std::max(l[i + 1][j], l[i][j + 1]);
  std::vector<std::string> out;
  for (std::size_t k = 0; k < p; ++k) out.push_back("=" + a[k]);
  std::size_t i = 0, j = 0;
  // For a b c d against b a d c, the first pair differs with 2 on both sides, so the tie removes
  // a. Then b matches, c goes on a tie of 1 to 1, and a is added because 0 < 1.
  while (i < o.size() && j < n.size()) {
    if (o[i] == n[j]) {
      out.push_back("=" + o[i++]);
      ++j;
    } else if (l[i + 1][j] < l[i][j + 1]) {
      out.push_back("+" + n[j++]);
    } else {
      out.push_back("-" + o[i++]);
    }
  }
  while (i < o.size()) out.push_back("-" + o[i++]);
  while (j < n.size()) out.push_back("+" + n[j++]);
  for (std::size_t k = a.size() - s; k < a.size(); ++k) out.push_back("=" + a[k]);
  return out;
}

struct Case {
  std::string name;
  std::string old_text;
  std::string new_text;
  std::vector<std::string> lines;
  std::size_t added;
  std::size_t removed;
};

// GoogleTest finds this overload by argument-dependent lookup, so a failure prints the case name
// instead of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

}  // namespace

class DiffLinesTest : public testing::TestWithParam<Case> {};

TEST_P(DiffLinesTest, ComparesByLines) {
  const Case& c = GetParam();
  text::LineDiff d = text::diff_lines(c.old_text, c.new_text);
  EXPECT_EQ(render(d), c.lines);
  EXPECT_EQ(d.added, c.added);
  EXPECT_EQ(d.removed, c.removed);
}

// The lambda at the end names each instance after its case, so case names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Texts, DiffLinesTest,
    testing::Values(
        Case{"equal", "a\nb\n", "a\nb\n", {"=a", "=b"}, 0, 0}, Case{"both_empty", "", "", {}, 0, 0},
        Case{"old_empty", "", "x\ny", {"+x", "+y"}, 2, 0},
        Case{"new_empty", "x\ny\n", "", {"-x", "-y"}, 0, 2},
        Case{"final_newline_is_no_line", "a\n", "a", {"=a"}, 0, 0},
        Case{"crlf_equals_lf", "a\r\nb\r\n", "a\nb", {"=a", "=b"}, 0, 0},
        Case{"removal_first_on_a_tie", "a\nb\nc", "a\nx\nc", {"=a", "-b", "+x", "=c"}, 1, 1},
        Case{"insert_in_middle", "a\nc", "a\nb\nc", {"=a", "+b", "=c"}, 1, 0},
        Case{"lcs_keeps_the_common_lines",
             "a\nb\nc\nd",
             "b\na\nd\nc",
             {"-a", "=b", "-c", "+a", "=d", "+c"},
             2,
             2},
        Case{"empty_lines_count", "\n\n", "\n", {"=", "-"}, 0, 1}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(DiffTest, AWideDifferingMiddleShowsAsReplacedWhole) {
  std::vector<std::string> old_lines, new_lines;
  for (int i = 0; i < 3000; ++i) {
    old_lines.push_back("old " + std::to_string(i));
    new_lines.push_back("new " + std::to_string(i));
  }
  text::LineDiff d = text::diff_lines(join(old_lines), join(new_lines));
  // An ASSERT, because the loop below indexes up to 5999.
  ASSERT_EQ(d.lines.size(), 6000u);
  EXPECT_EQ(d.removed, 3000u);
  EXPECT_EQ(d.added, 3000u);
  for (std::size_t i = 0; i < 3000; ++i) {
    EXPECT_EQ(d.lines[i].kind, Kind::Removed);
    EXPECT_EQ(d.lines[3000 + i].kind, Kind::Added);
  }
  EXPECT_EQ(d.lines[0].text, "old 0");
  EXPECT_EQ(d.lines[3000].text, "new 0");
}

TEST(DiffTest, ScatteredChangesInLargeFilesAreFoundLineByLine) {
  // 5,000 lines with 50 lines replaced far apart: far beyond the full table's size, but
  // the result must still name just the 50 changes.
  std::vector<std::string> old_lines, new_lines, expected;
  for (int i = 0; i < 5000; ++i) {
    old_lines.push_back("line " + std::to_string(i));
    // Picks 50, 150 and so on up to 4950, which makes 50 replacements.
    if (i % 100 == 50) {
      new_lines.push_back("changed " + std::to_string(i));
      expected.push_back("-" + old_lines.back());
      expected.push_back("+" + new_lines.back());
    } else {
      new_lines.push_back(old_lines.back());
      expected.push_back("=" + old_lines.back());
    }
  }
  text::LineDiff d = text::diff_lines(join(old_lines), join(new_lines));
  EXPECT_EQ(d.added, 50u);
  EXPECT_EQ(d.removed, 50u);
  EXPECT_EQ(render(d), expected);
}

TEST(DiffTest, AgreesWithTheFullTableOnRandomEdits) {
  // Few distinct lines make many ties and many equal-length paths.
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> o, n;
    std::size_t len = rng() % 40;
    for (std::size_t i = 0; i < len; ++i)
      o.push_back(std::string(1, static_cast<char>('a' + rng() % 4)));
    n = o;
    for (int e = static_cast<int>(rng() % 8); e > 0; --e) {
      // The position may equal n.size(); the erase branch refuses it, so the edit becomes an
      // insertion at the end.
      std::size_t at = n.empty() ? 0 : rng() % (n.size() + 1);
      if (rng() % 2 == 0 && at < n.size()) {
        n.erase(n.begin() + static_cast<std::ptrdiff_t>(at));
      } else {
        // The letter e comes only from here, since the original lines use a to d, so it can never
        // match an old line.
        n.insert(n.begin() + static_cast<std::ptrdiff_t>(at),
                 std::string(1, static_cast<char>('a' + rng() % 5)));
      }
    }
    ASSERT_EQ(render(text::diff_lines(join(o), join(n))), reference(o, n)) << join(o) << "---\n"
                                                                           << join(n);
  }
}

TEST(DiffTest, BandedComparisonMatchesTheTableOnLargeTexts) {
  // Large enough that only a band of the table is built, with repeated lines so that
  // ties decide the result.
  std::mt19937 rng(11);
  std::vector<std::string> o;
  for (int i = 0; i < 2500; ++i) o.push_back("x" + std::to_string(rng() % 30));
  std::vector<std::string> n = o;
  // Every third step erases, so 20 erasures and 40 insertions take 2500 lines to 2520. The
  // inserted y lines match nothing in o.
  for (int e = 0; e < 60; ++e) {
    std::size_t at = rng() % n.size();
    if (e % 3 == 0) {
      n.erase(n.begin() + static_cast<std::ptrdiff_t>(at));
    } else {
      n.insert(n.begin() + static_cast<std::ptrdiff_t>(at), "y" + std::to_string(rng() % 30));
    }
  }
  EXPECT_EQ(render(text::diff_lines(join(o), join(n))), reference(o, n));
}

TEST(DiffTest, HunksKeepTwoLinesOfContextAndMergeTouchingOnes) {
  auto with_changes = [](std::vector<std::size_t> changed) {
    std::vector<DiffLine> lines(20);
    for (std::size_t k : changed) lines[k].kind = Kind::Added;
    return lines;
  };
  auto bounds = [](const std::vector<DiffLine>& lines, std::size_t context) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (auto h : text::hunks(lines, context)) {
      // The hunks are views into lines, so pointer subtraction gives the index of their first
      // line.
      auto start = static_cast<std::size_t>(h.data() - lines.data());
      out.emplace_back(start, start + h.size());
    }
    return out;
  };
  using Bounds = std::vector<std::pair<std::size_t, std::size_t>>;
  // With two lines of context the changes cover [1, 6) and [6, 11), which touch and become one
  // hunk.
  EXPECT_EQ(bounds(with_changes({3, 8}), 2), (Bounds{{1, 11}}));
  EXPECT_EQ(bounds(with_changes({3, 9}), 2), (Bounds{{1, 6}, {7, 12}}));
  // Context is clipped at both ends of the 20 lines.
  EXPECT_EQ(bounds(with_changes({0, 19}), 2), (Bounds{{0, 3}, {17, 20}}));
  EXPECT_EQ(bounds(with_changes({5, 6}), 0), (Bounds{{5, 7}}));
  EXPECT_TRUE(bounds(with_changes({}), 2).empty());
}
