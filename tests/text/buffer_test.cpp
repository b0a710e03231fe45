/*
 * Exercises the text buffer through its public calls: loading and saving, edits, position
 * clamping, chunk layout, differences, cursor and word motions. Expected results are mostly
 * literals, while the random test replays every edit on a plain vector of lines. Copies of a
 * buffer serve as snapshots, and comparing chunk pointers between copies shows what an edit has
 * copied. Numbered lines carry their original row in their text, so a moved line shows where it
 * came from. Columns count bytes throughout.
 */
#include "text/buffer.h"

#include "escaped_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using text::Buffer;
using text::BufferPos;
using text::ChangedRegion;
using text::TextRange;

namespace {

// Reading stays below `line_count`, so the optional that `line` returns holds a value here. A
// buffer without lines gives an empty vector, while one loaded from "" gives a single empty
// string.
std::vector<std::string> lines_of(const Buffer& b) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < b.line_count(); ++i) out.emplace_back(*b.line(i));
  return out;
}

// Makes the split into chunks visible, which the lines alone cannot show: two buffers with equal
// lines may be chunked differently.
std::vector<std::size_t> chunk_sizes(const Buffer& b) {
  std::vector<std::size_t> out;
  for (const auto& c : b.chunks()) out.push_back(c->lines.size());
  return out;
}

std::string numbered_lines(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) text += '\n';
    text += "line " + std::to_string(i);
  }
  return text;
}

}  // namespace

struct LoadCase {
  std::string text;
  std::vector<std::string> lines;
  bool crlf;
};

// googletest finds this by argument-dependent lookup when it names a parameter or reports a
// failure, so it has to stay in the namespace of its type.
void PrintTo(const LoadCase& c, std::ostream* os) {
  *os << escaped(c.text);
}

class BufferLoadTest : public testing::TestWithParam<LoadCase> {};

TEST_P(BufferLoadTest, SplitsLinesAndGivesTheTextBack) {
  const LoadCase& c = GetParam();
  Buffer b = Buffer::from_text(c.text);
  EXPECT_EQ(lines_of(b), c.lines);
  EXPECT_EQ(b.crlf(), c.crlf);
  // Unedited, the buffer saves exactly what it loaded, whatever its line endings.
  EXPECT_EQ(b.text(), c.text);
}

// A final break yields an empty last line. A single CR LF is enough to set `crlf`, even among
// plain LFs. Only the CR directly before an LF belongs to the break, so "x\r\r\ny" keeps "x\r" as
// its first line; a CR inside a line is content, and one at the very end is left out of the lines.
INSTANTIATE_TEST_SUITE_P(Texts, BufferLoadTest,
                         testing::Values(LoadCase{"", {""}, false},
                                         LoadCase{"a\n", {"a", ""}, false},
                                         LoadCase{"a\r\nb\r\n", {"a", "b", ""}, true},
                                         LoadCase{"a\r\nb", {"a", "b"}, true},
                                         LoadCase{"abc\r", {"abc"}, false},
                                         LoadCase{"a\rb\nc", {"a\rb", "c"}, false},
                                         LoadCase{"a\r\nb\nc\r\n", {"a", "b", "c", ""}, true},
                                         LoadCase{"x\r\r\ny", {"x\r", "y"}, true}));

TEST(BufferTest, AnEditWritesTheDetectedLineEndingEverywhere) {
  // Mixed endings: once edited, every break becomes CR LF.
  Buffer mixed = Buffer::from_text("a\r\nb\nc");
  mixed.insert({2, 1}, "!");
  EXPECT_EQ(mixed.text(), "a\r\nb\r\nc!");

  // A lone final CR was dropped on loading, so an edit no longer writes it.
  Buffer lone_cr = Buffer::from_text("abc\r");
  lone_cr.insert({0, 0}, ">");
  EXPECT_EQ(lone_cr.text(), ">abc");

  // Undoing to the unedited snapshot gives back the exact loaded text.
  Buffer original = Buffer::from_text("a\r\nb\nc");
  // The copy is taken before the edit, so only `edited` loses its "a". The original has to keep
  // its lines and also its mixed endings, which a rewrite with one ending would change.
  Buffer edited = original;
  edited.delete_range({{0, 0}, {0, 1}});
  EXPECT_EQ(original.text(), "a\r\nb\nc");
}

// The CR LF setting only ever turns on here: LF text set into a CR LF buffer is written with CR
// LF, and text containing a CR LF switches an LF buffer over for later texts too.
TEST(BufferTest, SetTextKeepsWritingCrLf) {
  Buffer b = Buffer::from_text("a\r\nb");
  b.set_text("x\ny\n");
  EXPECT_TRUE(b.crlf());
  EXPECT_EQ(b.text(), "x\r\ny\r\n");
  Buffer lf = Buffer::from_text("a\nb");
  lf.set_text("x\r\ny");
  EXPECT_TRUE(lf.crlf());
  lf.set_text("p\nq");
  EXPECT_EQ(lf.text(), "p\r\nq");
}

TEST(BufferTest, ChunkingSplitsLongRunsIntoPiecesOf128) {
  struct Case {
    std::size_t lines;
    std::vector<std::size_t> chunks;
  };
  // Up to 256 lines stay in one chunk. From 257 on they are cut into pieces of 128 with the rest
  // last: 257 = 128 + 128 + 1, and 385 = 3 * 128 + 1.
  for (const Case& c : {Case{1, {1}}, Case{256, {256}}, Case{257, {128, 128, 1}},
                        Case{384, {128, 128, 128}}, Case{385, {128, 128, 128, 1}}}) {
    Buffer b = Buffer::from_text(numbered_lines(c.lines));
    EXPECT_EQ(chunk_sizes(b), c.chunks) << c.lines << " lines";
    EXPECT_EQ(b.line_count(), c.lines);
    EXPECT_EQ(*b.line(c.lines - 1), "line " + std::to_string(c.lines - 1));
  }
  // No lines give no chunk at all, rather than one empty chunk.
  EXPECT_TRUE(text::chunk_lines({}).empty());
}

TEST(BufferTest, InsertedLinesGrowAChunkTo256BeforeItIsResplit) {
  Buffer b = Buffer::from_text(numbered_lines(257));  // 128, 128, 1
  // The first chunk reaches 128 + 128 = 256 lines, exactly the limit, so it stays whole.
  b.splice_lines(10, 10, std::vector<std::string>(128, "new"));
  EXPECT_EQ(chunk_sizes(b), (std::vector<std::size_t>{256, 128, 1}));
  // One more line makes 257, and that chunk alone is cut into 128, 128 and 1. The neighbours keep
  // their sizes, and the new chunk of one line is not merged with the next.
  b.insert({5, 0}, "x\n");
  EXPECT_EQ(chunk_sizes(b), (std::vector<std::size_t>{128, 128, 1, 128, 1}));
  EXPECT_EQ(b.line_count(), 386u);
  EXPECT_EQ(*b.line(5), "x");
  EXPECT_EQ(*b.line(6), "line 5");
  // The last line began at row 256 and moved down by the 128 spliced lines and the inserted one:
  // 256 + 129 = 385.
  EXPECT_EQ(*b.line(385), "line 256");
}

TEST(BufferTest, SplicingAwayWholeChunksLeavesNoEmptyChunk) {
  Buffer b = Buffer::from_text(numbered_lines(300));  // 128, 128, 44
  b.splice_lines(128, 256, {});
  EXPECT_EQ(chunk_sizes(b), (std::vector<std::size_t>{128, 44}));
  EXPECT_EQ(*b.line(128), "line 256");
  // Splicing may leave a buffer with no lines at all, unlike `remove_line`. Clamping, reading a
  // range and splicing again must all cope with that state.
  b.splice_lines(0, b.line_count(), {});
  EXPECT_EQ(b.line_count(), 0u);
  EXPECT_TRUE(b.chunks().empty());
  EXPECT_EQ(b.clamp_position({3, 3}), (BufferPos{0, 0}));
  EXPECT_EQ(b.text_in_range({{0, 0}, {3, 3}}), "");
  b.splice_lines(0, 0, {"again"});
  EXPECT_EQ(lines_of(b), (std::vector<std::string>{"again"}));
}

TEST(BufferTest, SnapshotSharesChunksAndAnEditCopiesOnlyItsChunk) {
  Buffer live = Buffer::from_text(numbered_lines(1000));
  text::BufferSnapshot snap{live, {3, 1}, {3, 0}, 7};
  // 1000 lines make seven chunks of 128 and one of 104.
  ASSERT_EQ(live.chunks().size(), 8u);
  for (std::size_t c = 0; c < live.chunks().size(); ++c)
    EXPECT_EQ(live.chunks()[c], snap.buffer.chunks()[c]);

  // Row 500 lies in chunk 3, which holds rows 384 to 511. The inserted text has no line break, so
  // the chunks of both buffers still pair up by index in the count below.
  live.insert({500, 0}, "edited ");
  std::size_t copied = 0;
  for (std::size_t c = 0; c < live.chunks().size(); ++c)
    copied += live.chunks()[c] != snap.buffer.chunks()[c];
  EXPECT_EQ(copied, 1u);
  EXPECT_EQ(*live.line(500), "edited line 500");
  EXPECT_EQ(*snap.buffer.line(500), "line 500");
  EXPECT_EQ(snap.revision, 7u);

  // Writing again into the now unshared chunk does not copy it again.
  const auto* chunk = live.chunks()[3].get();
  live.line_mut(501) += "!";
  EXPECT_EQ(live.chunks()[3].get(), chunk);
}

TEST(BufferTest, InsertSplitsAtNewlinesAndReturnsTheEnd) {
  Buffer b = Buffer::from_text("ab");
  // CR LF in the inserted text is one break, and the CR is not kept. The returned position lies
  // after the inserted "y" and before the old "b".
  EXPECT_EQ(b.insert({0, 1}, "x\r\ny"), (BufferPos{1, 1}));
  EXPECT_EQ(lines_of(b), (std::vector<std::string>{"ax", "yb"}));

  Buffer c = Buffer::from_text("one\ntwo");
  // Column 99 is clamped to the line's end, 3, so the end after one byte is 4.
  EXPECT_EQ(c.insert({0, 99}, "!"), (BufferPos{0, 4}));
  // A row past the end becomes the last row but keeps its column: {9, 1} acts as {1, 1}, not as
  // the end of the text.
  EXPECT_EQ(c.insert({9, 1}, "?"), (BufferPos{1, 2}));
  EXPECT_EQ(lines_of(c), (std::vector<std::string>{"one!", "t?wo"}));
  // Text ending in a break leaves its end at column 0 of the line that was pushed down, here row
  // 3.
  EXPECT_EQ(c.insert({1, 0}, "a\nb\n"), (BufferPos{3, 0}));
  EXPECT_EQ(lines_of(c), (std::vector<std::string>{"one!", "a", "b", "t?wo"}));
}

TEST(BufferTest, PositionsAreClampedToCharacterBoundaries) {
  Buffer b = Buffer::from_text("héllo\nx");  // "é" is bytes 1 and 2
  // Byte 2 is inside "é", so the position moves back to where the character starts; inserting
  // there must not break the UTF-8.
  EXPECT_EQ(b.clamp_position({0, 2}), (BufferPos{0, 1}));
  EXPECT_EQ(b.clamp_position({5, 9}), (BufferPos{1, 1}));
  EXPECT_EQ(b.insert({0, 2}, "!"), (BufferPos{0, 2}));
  EXPECT_EQ(*b.line(0), "h!éllo");
}

TEST(BufferTest, DeleteRangeJoinsLines) {
  Buffer b = Buffer::from_text("abc\ndef\nghi");
  // The end is exclusive: "ab" remains of the first line and "hi" of the last, and they join into
  // one line.
  b.delete_range({{0, 2}, {2, 1}});
  EXPECT_EQ(lines_of(b), (std::vector<std::string>{"abhi"}));

  Buffer one = Buffer::from_text("abcdef");
  one.delete_range({{0, 1}, {0, 3}});
  EXPECT_EQ(one.text(), "adef");
}

TEST(BufferTest, EmptyOrReversedRangesDoNothing) {
  Buffer b = Buffer::from_text("abc\ndef");
  // In turn an empty range, a reversed one, and one that is both reversed and past the end of the
  // text.
  for (TextRange r :
       {TextRange{{0, 2}, {0, 2}}, TextRange{{1, 1}, {0, 1}}, TextRange{{5, 5}, {4, 0}}}) {
    b.delete_range(r);
    EXPECT_EQ(b.text_in_range(r), "");
  }
  EXPECT_EQ(b.text(), "abc\ndef");
}

TEST(BufferTest, TextInRangeJoinsWithLineFeedsOnly) {
  Buffer b = Buffer::from_text("abc\r\ndef\r\nghi");
  EXPECT_EQ(b.text_in_range({{0, 1}, {2, 2}}), "bc\ndef\ngh");
  EXPECT_EQ(b.text_in_range({{1, 1}, {1, 3}}), "ef");
  // Starting at a line's end, the range begins with that line's break. Its end past the text is
  // clamped to the end of "ghi".
  EXPECT_EQ(b.text_in_range({{1, 3}, {9, 9}}), "\nghi");
}

// The head is the text's first bytes, whatever the line endings and however long a line.
TEST(BufferTest, TheTextsHeadIsItsFirstBytes) {
  for (const std::string& text :
       {std::string("abc\r\ndef\r\nghi"), std::string("abc\ndef\r\nghi\r"),
        std::string(300, 'x') + "\nend"}) {
    const Buffer b = Buffer::from_text(text);
    // In the first text, 4 bytes end between CR and LF and 5 take in the whole break. 200 cuts
    // inside the line of 300 bytes, and 1000 exceeds all three texts.
    for (size_t bytes : {size_t{0}, size_t{4}, size_t{5}, size_t{200}, size_t{1000}})
      EXPECT_EQ(b.text_head(bytes), b.text().substr(0, bytes)) << text << " " << bytes;
  }
}

TEST(BufferTest, RemoveLineNeverLeavesTheBufferEmpty) {
  Buffer b = Buffer::from_text("only");
  // Removing the only line puts an empty one in its place, so a row 0 remains.
  EXPECT_EQ(b.remove_line(0), "only");
  EXPECT_EQ(lines_of(b), (std::vector<std::string>{""}));

  Buffer c = Buffer::from_text("a\nb\nc");
  EXPECT_EQ(c.remove_line(1), "b");
  EXPECT_EQ(c.text(), "a\nc");
}

TEST(BufferTest, LineQueriesPastTheEnd) {
  Buffer b = Buffer::from_text(" \t\u00a0x y\nz");
  // The no-break space counts as indentation along with spaces and tabs.
  EXPECT_EQ(b.line_indent(0), " \t\u00a0");
  EXPECT_EQ(b.line_indent(1), "");
  // A missing row and an unindented one both give an empty indent; only `line` tells them apart,
  // by returning no value.
  EXPECT_EQ(b.line_indent(2), "");
  EXPECT_FALSE(b.line(2).has_value());
}

TEST(BufferDeathTest, RowsThatMustExistStopTheProgram) {
  // The threadsafe style runs the test binary again for each death check instead of only forking,
  // which avoids trouble when other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Buffer b = Buffer::from_text("a");
  EXPECT_DEATH(b.line_mut(3), "row 3 out of bounds \\(1 lines\\)");
  EXPECT_DEATH(b.remove_line(1), "row 1 out of bounds \\(1 lines\\)");
  EXPECT_DEATH(b.next_grapheme({2, 0}), "row 2 out of bounds");
  // The end row is checked as well as the start. It may equal the line count, as other tests here
  // pass it, but not exceed it.
  EXPECT_DEATH(b.splice_lines(0, 5, {}), "row 5 out of bounds");
}

TEST(BufferTest, CommonPrefixSkipsSharedChunksAndComparesTheRest) {
  Buffer a = Buffer::from_text(numbered_lines(600));
  Buffer b = a;
  EXPECT_EQ(a.common_prefix_lines(b), 600u);
  // Writing gives `b` its own copy of the chunk with rows 256 to 383. The two chunks before it are
  // still shared, and within the copy 44 more lines match: 256 + 44 = 300.
  b.line_mut(300) += "!";
  EXPECT_EQ(a.common_prefix_lines(b), 300u);
  // Equal content in distinct chunks counts too.
  Buffer c = Buffer::from_text(numbered_lines(600) + "\nmore");
  // The shorter buffer bounds the count, so the extra line in `c` adds nothing.
  EXPECT_EQ(a.common_prefix_lines(c), 600u);
}

// The region's first range is in `earlier` and its second in `current`; they start at the same
// position in each case below.
struct RegionCase {
  std::string earlier;
  std::string current;
  ChangedRegion region;
};

void PrintTo(const RegionCase& c, std::ostream* os) {
  *os << escaped(c.earlier) << " to " << escaped(c.current);
}

class ChangedRegionTest : public testing::TestWithParam<RegionCase> {};

TEST_P(ChangedRegionTest, FindsTheSmallestDifference) {
  const RegionCase& c = GetParam();
  Buffer earlier = Buffer::from_text(c.earlier);
  Buffer current = Buffer::from_text(c.current);
  EXPECT_EQ(current.changed_region(earlier), c.region);
}

// A pure insertion has an empty first range, a pure removal an empty second one. "é" and "è" share
// their first byte in UTF-8, yet the region starts at column 0 so as not to cut the character. In
// the last case {2, 0} lies one row past the two lines of the current text.
INSTANTIATE_TEST_SUITE_P(Edits, ChangedRegionTest,
                         testing::Values(
                             // Typing "x" at (3, 5).
                             RegionCase{"0\n1\n2\nabcdefg\n4",
                                        "0\n1\n2\nabcdexfg\n4",
                                        {{{3, 5}, {3, 5}}, {{3, 5}, {3, 6}}}},
                             // A line break typed in the middle of a line.
                             RegionCase{"ab\ncd", "a\nb\ncd", {{{0, 1}, {0, 1}}, {{0, 1}, {1, 0}}}},
                             // A line removed.
                             RegionCase{"a\nb\nc", "a\nc", {{{1, 0}, {2, 0}}, {{1, 0}, {1, 0}}}},
                             // Differing multi-byte characters are never split.
                             RegionCase{"é", "è", {{{0, 0}, {0, 2}}, {{0, 0}, {0, 2}}}},
                             // A line appended: regions count every line as ending in "\n".
                             RegionCase{"a", "a\nb", {{{1, 0}, {1, 0}}, {{1, 0}, {2, 0}}}}));

TEST(BufferTest, EqualBuffersHaveNoChangedRegion) {
  Buffer a = Buffer::from_text("x\ny");
  // Both buffers were loaded separately, so equality has to come from their content; the next
  // check compares a buffer with itself.
  EXPECT_FALSE(a.changed_region(Buffer::from_text("x\ny")).has_value());
  EXPECT_FALSE(a.changed_region(a).has_value());
}

TEST(BufferTest, GraphemeMotions) {
  // "e" and a combining acute accent: one step over two characters (three bytes).
  Buffer b = Buffer::from_text("e\u0301x\n\U0001F1E9\U0001F1EA!\nlast");
  EXPECT_EQ(b.next_grapheme({0, 0}), (BufferPos{0, 3}));
  EXPECT_EQ(b.prev_grapheme({0, 3}), (BufferPos{0, 0}));
  // The first line is four bytes long: "e", two for the accent, and "x". From its end a step
  // crosses the line break as if it were one character.
  EXPECT_EQ(b.next_grapheme({0, 4}), (BufferPos{1, 0}));
  EXPECT_EQ(b.prev_grapheme({1, 0}), (BufferPos{0, 4}));
  // A flag is two regional indicators, one cluster of eight bytes.
  EXPECT_EQ(b.next_grapheme({1, 0}), (BufferPos{1, 8}));
  EXPECT_EQ(b.prev_grapheme({1, 8}), (BufferPos{1, 0}));
  // At the end of the text, as at its start below, the position stays where it is.
  EXPECT_EQ(b.next_grapheme({2, 4}), (BufferPos{2, 4}));
  EXPECT_EQ(b.prev_grapheme({0, 0}), (BufferPos{0, 0}));
  EXPECT_EQ(b.next_grapheme({2, 1}), (BufferPos{2, 2}));
}

// Both motions start at `from`; neither result feeds the other.
struct WordCase {
  std::string text;
  BufferPos from;
  BufferPos next_end;
  BufferPos prev_start;
};

void PrintTo(const WordCase& c, std::ostream* os) {
  *os << escaped(c.text) << " from " << c.from.line << ":" << c.from.column;
}

class WordMotionTest : public testing::TestWithParam<WordCase> {};

TEST_P(WordMotionTest, MovesByClassRuns) {
  const WordCase& c = GetParam();
  Buffer b = Buffer::from_text(c.text);
  EXPECT_EQ(b.next_word_end(c.from), c.next_end);
  EXPECT_EQ(b.prev_word_start(c.from), c.prev_start);
}

// Going forward skips blanks and then one run of a class: from column 7 of "foo.bar baz" over the
// space to 11, the end of "baz". Going back works likewise, to 4, the start of "bar". Blanks that
// reach the line's end stop the motion there, so "ab  " gives 4 and not the next line. "naïve_1"
// ends at 8 because "ï" takes two bytes.
INSTANTIATE_TEST_SUITE_P(Lines, WordMotionTest,
                         testing::Values(WordCase{"foo.bar baz", {0, 0}, {0, 3}, {0, 0}},
                                         WordCase{"foo.bar baz", {0, 3}, {0, 4}, {0, 0}},
                                         WordCase{"foo.bar baz", {0, 7}, {0, 11}, {0, 4}},
                                         WordCase{"foo  ...  x", {0, 5}, {0, 8}, {0, 0}},
                                         WordCase{"ab  \ncd", {0, 2}, {0, 4}, {0, 0}},
                                         // From a line's end to the next line's start; from a
                                         // line's start to the previous line's end.
                                         WordCase{"ab\ncd\n", {0, 2}, {1, 0}, {0, 0}},
                                         WordCase{"ab\ncd\nx", {2, 0}, {2, 1}, {1, 2}},
                                         WordCase{"naïve_1 ünï", {0, 0}, {0, 8}, {0, 0}},
                                         WordCase{"naïve_1 ünï", {0, 14}, {0, 14}, {0, 9}}));

struct WordRangeCase {
  std::string text;
  std::size_t column;
  std::size_t start;
  std::size_t end;
};

void PrintTo(const WordRangeCase& c, std::ostream* os) {
  *os << escaped(c.text) << " at " << c.column;
}

class WordRangeTest : public testing::TestWithParam<WordRangeCase> {};

TEST_P(WordRangeTest, SelectsTheRunAtThePosition) {
  const WordRangeCase& c = GetParam();
  Buffer b = Buffer::from_text(c.text);
  EXPECT_EQ(b.word_range_at({0, c.column}), (TextRange{{0, c.start}, {0, c.end}}));
}

// Between two runs, the one after the position wins: column 3 of "foo.bar" selects the dot, 3 to
// 4. At the line's end there is none, so the run before it is taken, 4 to 7. Blanks form a run of
// their own, and an empty line gives an empty range.
INSTANTIATE_TEST_SUITE_P(
    Lines, WordRangeTest,
    testing::Values(WordRangeCase{"foo.bar", 3, 3, 4}, WordRangeCase{"foo.bar", 7, 4, 7},
                    WordRangeCase{"foo.bar", 1, 0, 3}, WordRangeCase{"a   b", 2, 1, 4},
                    WordRangeCase{"x ::= y", 3, 2, 5}, WordRangeCase{"", 0, 0, 0}));

TEST(BufferTest, CharClasses) {
  using text::CharClass;
  struct Case {
    char32_t c;
    CharClass cls;
  };
  // Word characters go beyond ASCII letters and digits: the superscript two and a Chinese
  // character count as well. The no-break and ideographic spaces are whitespace, and the arrow is
  // punctuation.
  for (Case c : {Case{U' ', CharClass::Whitespace}, Case{U'\u3000', CharClass::Whitespace},
                 Case{U'\u00a0', CharClass::Whitespace}, Case{U'a', CharClass::Word},
                 Case{U'_', CharClass::Word}, Case{U'7', CharClass::Word},
                 Case{U'\u00b2', CharClass::Word}, Case{U'\u4e2d', CharClass::Word},
                 Case{U'.', CharClass::Punctuation}, Case{U'\u2192', CharClass::Punctuation}})
    EXPECT_EQ(text::char_class(c.c), c.cls) << static_cast<unsigned>(c.c);
}

TEST(BufferTest, TextHelpers) {
  EXPECT_EQ(text::position_after({2, 3}, "abc"), (BufferPos{2, 6}));
  // Two breaks move the row from 2 to 4, and the column restarts at the length of "xyz". The
  // starting column counts only when the text has no break.
  EXPECT_EQ(text::position_after({2, 3}, "a\r\nbc\nxyz"), (BufferPos{4, 3}));
  EXPECT_EQ(text::position_after({0, 5}, "\n"), (BufferPos{1, 0}));
  EXPECT_EQ(text::normalize_newlines("a\r\nb\rc\r\n"), "a\nb\rc\n");
  // Each tab becomes four spaces wherever it stands. It is not aligned to a tab stop, which would
  // give three after the "a".
  EXPECT_EQ(text::expand_tabs("\ta\tb"), "    a    b");
  EXPECT_EQ(text::expand_tabs("none"), "none");
}

// Random edits on a large buffer, with snapshots kept along the way, agree with a plain
// list of lines; chunks keep between 1 and 256 lines, and no snapshot ever changes.
TEST(BufferTest, RandomEditsAgreeWithAPlainListOfLines) {
  // A fixed seed gives the same edits on each run, so a failure can be repeated.
  std::mt19937 rng(3);
  std::vector<std::string> model;
  for (int i = 0; i < 20000; ++i) model.push_back("l" + std::to_string(i));
  Buffer b = Buffer::from_text(numbered_lines(0));
  // The buffer loaded from "" has one empty line; replacing rows 0 to 1 removes it, so that buffer
  // and model start out equal.
  b.splice_lines(0, 1, model);
  std::vector<std::pair<Buffer, std::vector<std::string>>> snapshots;
  for (int step = 0; step < 400; ++step) {
    // The model is copied along with the buffer, as the later edits change both. Every 25th of the
    // 400 steps gives 16 pairs.
    if (step % 25 == 0) snapshots.emplace_back(b, model);
    // The model must not become empty, or this would divide by zero. The deletion below keeps at
    // least the last row.
    std::size_t at = rng() % model.size();
    switch (rng() % 4) {
      case 0: {  // a line break typed
        // Column 1, or 0 on an empty line, where a break only adds another empty line.
        std::size_t col = std::min<std::size_t>(1, model[at].size());
        b.insert({at, col}, "\n");
        // The tail is copied into the new row before the next line cuts it off the old one.
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(at) + 1, model[at].substr(col));
        model[at].resize(col);
        break;
      }
      case 1: {  // a block of lines pasted
        // The block has 0 to 299 lines, so it may be empty or larger than a whole chunk may be.
        std::vector<std::string> block(rng() % 300, "p" + std::to_string(step));
        b.splice_lines(at, at, block);
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), block.begin(), block.end());
        break;
      }
      case 2: {  // a range of lines deleted, possibly across chunks and groups
        // Capping at the last row keeps `end` an existing row. From column 0 to column 0 the range
        // removes exactly the rows from `at` up to but not including `end`; when the two are
        // equal, nothing changes.
        std::size_t end = std::min(model.size() - 1, at + rng() % 5000);
        b.delete_range({{at, 0}, {end, 0}});
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(at),
                    model.begin() + static_cast<std::ptrdiff_t>(end));
        break;
      }
      default:  // one character typed
        b.insert({at, 0}, "x");
        model[at] = "x" + model[at];
    }
  }
  ASSERT_EQ(lines_of(b), model);
  std::size_t total = 0;
  for (const auto& chunk : b.chunks()) {
    EXPECT_GE(chunk->lines.size(), 1u);
    EXPECT_LE(chunk->lines.size(), 256u);
    total += chunk->lines.size();
  }
  EXPECT_EQ(total, b.line_count());
  for (const auto& [snap, lines] : snapshots) EXPECT_EQ(lines_of(snap), lines);
}

TEST(BufferTest, AnEditAcrossChunksLeavesTheOthersShared) {
  Buffer b = Buffer::from_text(numbered_lines(20000));
  Buffer snap = b;
  b.delete_range({{4000, 3}, {4200, 2}});
  // "lin" remains of row 4000 and "ne 4200" of row 4200, joined in one line; 200 rows are gone.
  EXPECT_EQ(*b.line(4000), "linne 4200");
  EXPECT_EQ(b.line_count(), 19800u);
  std::vector<text::ChunkRef> before = snap.chunks();
  std::vector<text::ChunkRef> after = b.chunks();
  std::size_t shared = 0;
  // Chunk references compare by pointer, so this counts the chunks that are still the very same
  // objects as in the snapshot.
  for (const auto& c : after) shared += std::count(before.begin(), before.end(), c);
  // Lines 4000 to 4200 lie in chunks 31 to 32; everything else is untouched.
  EXPECT_EQ(shared, before.size() - 2);
  EXPECT_EQ(*snap.line(4100), "line 4100");
}

// A cursor reads the lines one after the other as `line` finds them, across the borders
// of chunks and groups, also from chunks of uneven sizes that edits left behind, and
// moves on to later lines as directly.
TEST(BufferTest, ALineCursorReadsTheLinesInOrderFromAnyStart) {
  Buffer b = Buffer::from_text(numbered_lines(20000));
  // The paste grows one chunk from 128 to 218 lines, so later borders no longer fall on multiples
  // of 128.
  b.splice_lines(300, 300, std::vector<std::string>(90, "pasted"));
  b.delete_range({{9000, 2}, {9500, 1}});
  b.insert({15000, 0}, "a\nb\nc");
  // Starts on both sides of the first chunk border, at the last line, and at the line count, where
  // the cursor is at its end at once and the loop body does not run.
  for (std::size_t start : {std::size_t{0}, std::size_t{127}, std::size_t{128}, std::size_t{8191},
                            std::size_t{8192}, b.line_count() - 1, b.line_count()}) {
    std::size_t read = 0;
    for (text::LineCursor c(b, start); !c.at_end(); c.next(), ++read) {
      ASSERT_EQ(c.index(), start + read);
      ASSERT_EQ(c.line(), *b.line(c.index())) << "line " << c.index() << " from " << start;
    }
    // Together with the index check in the loop this shows that no line was skipped or read twice
    // before the end.
    EXPECT_EQ(start + read, b.line_count()) << "from " << start;
  }
  // Moving on by strides that land inside chunks, on their edges and past the end.
  for (std::size_t stride :
       {std::size_t{1}, std::size_t{127}, std::size_t{128}, std::size_t{300}, std::size_t{9000}}) {
    // One cursor makes all the moves of a stride, each from where the last one left it, and the
    // targets only grow.
    text::LineCursor c(b, 5);
    for (std::size_t to = 5 + stride; to < b.line_count(); to += stride) {
      c.advance_to(to);
      ASSERT_EQ(c.index(), to);
      ASSERT_EQ(c.line(), *b.line(to)) << "line " << to << " by " << stride;
    }
    // A target past the end is allowed and leaves the cursor at its end.
    c.advance_to(b.line_count() + 3);
    EXPECT_TRUE(c.at_end());
  }
}
