/*
 * Tests text search on plain buffers, without an editor or a window. A query and its options are
 * compiled to a Pattern, collect_matches walks a Buffer with it, and the ranges are compared
 * either with positions written out in a table or with those of plain_scan, a simple walk over
 * each line that serves as the reference. Searches narrowed to the matches of a shorter query must
 * agree with a search of the whole text. The remaining tables cover how replacement templates
 * expand and what the match label says.
 */
#include "editor/find.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <ostream>
#include <string>
#include <vector>

#include "escaped_text.h"
#include "text/unicode.h"

using editor::find::FindOptions;
using editor::find::Pattern;
using text::Buffer;
using text::TextRange;

namespace {

// With no option set a query is literal text, found in either case and also inside words.
constexpr FindOptions kPlain{};
constexpr FindOptions kCase{.case_sensitive = true};
constexpr FindOptions kWord{.whole_word = true};
constexpr FindOptions kRegex{.regular_expression = true};
constexpr FindOptions kRegexWord{.whole_word = true, .regular_expression = true};

// "line:start-end" for each match.
std::vector<std::string> found(const std::string& query, const FindOptions& options,
                               const std::string& text) {
  auto pattern = Pattern::compile(query, options);
  // An EXPECT, since gtest's ASSERT macros return without a value and cannot be used in a function
  // that returns one. The empty list below then ends the case early, with the failure already
  // recorded.
  EXPECT_TRUE(pattern.ok()) << query;
  if (!pattern) return {};
  std::vector<std::string> out;
  // Columns are byte offsets, so an "é" before a match moves it by two.
  for (const TextRange& r :
       editor::find::collect_matches(*pattern, Buffer::from_text(text), std::nullopt))
    out.push_back(std::to_string(r.start.line) + ":" + std::to_string(r.start.column) + "-" +
                  std::to_string(r.end.column));
  return out;
}

// One row of the table below. The name becomes part of the test's name, so it must be unique in
// its table and hold only characters that gtest accepts there.
struct MatchCase {
  std::string name;
  std::string query;
  FindOptions options;
  std::string text;
  std::vector<std::string> matches;
};

// Printed in test names and failures as readable text, not as the object's bytes.
void PrintTo(const MatchCase& c, std::ostream* os) {
  *os << c.name;
}

class Matching : public testing::TestWithParam<MatchCase> {};

TEST_P(Matching, FindsTheExpectedRanges) {
  const auto& c = GetParam();
  EXPECT_EQ(found(c.query, c.options, c.text), c.matches) << escaped(c.text);
}

// Matches do not overlap: in "aaaa" the search for "aa" goes on at 2 after finding 0-2. In
// whole-word mode a rejected candidate does not end the search. In "aaa aa" both 0-2 and 1-3 touch
// a third "a", so only 4-6 remains. For "a|ab" on "ab a" the first alternative fails at the "b"
// after it, and the second gives 0-2. Letters outside ASCII count as word characters, so "foo"
// next to "é" is no whole word.
INSTANTIATE_TEST_SUITE_P(
    Queries, Matching,
    testing::Values(
        MatchCase{"NonOverlapping", "aa", kPlain, "aaaa", {"0:0-2", "0:2-4"}},
        MatchCase{"IgnoresCaseByDefault", "Foo", kPlain, "foo FOO", {"0:0-3", "0:4-7"}},
        MatchCase{"CaseSensitive", "Foo", kCase, "foo Foo", {"0:4-7"}},
        MatchCase{"EmptyMatchesSkipped", "a*", kRegex, "bbb", {}},
        MatchCase{"DollarEndsEachLine", "x$", kRegex, "ax\nbx\nxb", {"0:1-2", "1:1-2"}},
        MatchCase{"CaretStartsEachLine", "^a", kRegex, "aa\nba\na", {"0:0-1", "2:0-1"}},
        MatchCase{
            "WholeWord", "foo", kWord, "foo bar foobar xfoo foo_ (foo)", {"0:0-3", "0:26-29"}},
        MatchCase{"WholeWordUnicodeLetters",
                  "foo",
                  kWord,
                  "\xC3\xA9"
                  "foo foo\xC3\xA9 foo",
                  {"0:12-15"}},
        MatchCase{"WholeWordRetriesInsideARejectedMatch", "aa", kWord, "aaa aa", {"0:4-6"}},
        MatchCase{"WholeWordBoundsTheAlternation", "a|b", kRegexWord, "ab a b", {"0:3-4", "0:5-6"}},
        MatchCase{
            "WholeWordTriesTheOtherAlternatives", "a|ab", kRegexWord, "ab a", {"0:0-2", "0:3-4"}},
        MatchCase{"WholeWordTriesOtherAlternativesOnUnicodeEdges",
                  "caf|caf\xC3\xA9",
                  kRegexWord,
                  "caf\xC3\xA9 cafx caf",
                  {"0:0-5", "0:11-14"}},
        MatchCase{"LiteralParentheses", "(", kPlain, "f(x)", {"0:1-2"}},
        MatchCase{"NoLineBreakMatches", "a\nb", kRegex, "a\nb", {}},
        MatchCase{"NoMatchAcrossLines", "a\\sb", kRegex, "a\nb", {}}),
    [](const auto& info) { return info.param.name; });

// The matches as a scan that asks the expression on every line finds them: its leftmost
// non-empty matches one after the other, and in whole-word mode the pattern's own edge
// checks on every line.
std::vector<TextRange> plain_scan(const Pattern& pattern, const FindOptions& options,
                                  const Buffer& text, std::optional<std::size_t> limit) {
  std::vector<TextRange> out;
  for (std::size_t i = 0; i < text.line_count(); ++i) {
    const std::string_view line = *text.line(i);
    std::size_t from = 0;
    // The end of the line is a valid place to search from, as an empty line or a pattern such as
    // "$" can match there.
    while (from <= line.size()) {
      std::size_t start = 0, end = 0;
      if (options.whole_word) {
        auto span = pattern.find_in(line, from);
        if (!span) break;
        start = span->start;
        end = span->end;
      } else {
        re2::StringPiece m;
        // The whole line is passed with an offset, not just its tail, so that ^ stays tied to the
        // real start. On "aa" the pattern ^a matches 0-1 and not 1-2 as well.
        if (!pattern.expression().Match(line, from, line.size(), RE2::UNANCHORED, &m, 1)) break;
        start = static_cast<std::size_t>(m.data() - line.data());
        end = start + m.size();
        // Empty matches are not reported, but the scan has to move past them or it would loop
        // forever. It moves by a whole character, two bytes for "é", so that no search starts
        // inside one. At the end of the line there is nothing left to decode, so it stops.
        if (end == start) {
          if (start >= line.size()) break;
          from = start + text::decode_at(line, start).length;
          continue;
        }
      }
      // Checked before adding, so the result never exceeds the limit: with a limit of 7 the eighth
      // match ends the scan.
      if (limit && out.size() >= *limit) return out;
      out.push_back({{i, start}, {i, end}});
      from = end;
    }
  }
  return out;
}

// Lines of every kind around the places a search may stop: empty lines, lines of other
// scripts, the Kelvin sign and the long s that fold to ASCII letters (and the dotted and
// dotless i, which do not), and matches on the first and last lines of chunks and groups
// of chunks.
std::string search_text() {
  // Some literals are split in two because a hex escape in C++ takes in every hex digit that
  // follows. Written as one, the "e" after \x9F would become part of the escape.
  const std::vector<std::string> kinds = {
      "",
      "  int marker = value; // MARKER",
      "no match here at all",
      "Stra\xC3\x9F"
      "e STRA\xE1\xBA\x9E"
      "E \xC5\xBF"
      "trasse",
      "\xE2\x84\xAA"
      "elvin mar\xE2\x84\xAA"
      "er Kelvin",
      "caf\xC3\xA9 CAF\xC3\x89 cafe",
      "alpha1 beta22 gamma",
      "foo foobar _foo (foo) \xC3\xA9"
      "foo",
      "x$ a.b( a+b marked marker2",
      "\t\tvalue_x VALUE",
      "\xC4\xB0nt \xC4\xB1nt INT \xC3\x9F \xC4\xB0NT",
  };
  std::string text;
  // The line break goes before each line except the first, so the text has exactly 20000 lines and
  // no empty one at the end.
  for (std::size_t i = 0; i < 20000; ++i) {
    if (i) text += '\n';
    const bool border = i % 128 == 0 || i % 128 == 127 || i == 8191 || i == 8192;
    // The first and last lines of each group of 128 hold the marker line. The others step through
    // the eleven kinds by 7, which shares no factor with 11, so every kind comes up in turn and
    // neighbouring lines differ.
    text += border ? kinds[1] : kinds[(i * 7) % kinds.size()];
  }
  return text;
}

// Holds no expected matches: these come from plain_scan, so a row needs only a query and its
// options.
struct SameCase {
  std::string name;
  std::string query;
  FindOptions options;
};

// gtest finds PrintTo through the namespace of its argument, so each overload has to stay in the
// same namespace as its type.
void PrintTo(const SameCase& c, std::ostream* os) {
  *os << c.name;
}

class SameAsThePlainScan : public testing::TestWithParam<SameCase> {};

TEST_P(SameAsThePlainScan, OnEveryLineAndUnderTheLimit) {
  const SameCase& c = GetParam();
  auto pattern = Pattern::compile(c.query, c.options);
  ASSERT_TRUE(pattern.ok()) << c.query;
  // The short texts cover the edges: no text, nothing but empty lines, a single line without a
  // break, and matches on the first and last lines only.
  for (const std::string& text : {search_text(), std::string(), std::string("\n\n"),
                                  std::string("marker"), std::string("MARKER\nx\nmarker")}) {
    const Buffer buffer = Buffer::from_text(text);
    for (std::optional<std::size_t> limit :
         {std::optional<std::size_t>(), std::optional<std::size_t>(7),
          std::optional<std::size_t>(editor::find::kMatchLimit)}) {
      const auto expected = plain_scan(*pattern, c.options, buffer, limit);
      const auto got = editor::find::collect_matches(*pattern, buffer, limit);
      // The sizes have to agree before the loop indexes both lists. Comparing one by one then
      // names the first match that differs and its line, instead of printing thousands of ranges.
      ASSERT_EQ(got.size(), expected.size()) << buffer.line_count() << " lines";
      for (std::size_t k = 0; k < got.size(); ++k)
        ASSERT_EQ(got[k], expected[k]) << "match " << k << " on line " << expected[k].start.line;
    }
  }
}

// Many of these queries use letters whose other case is not ASCII. Ignoring case, "kelvin" also
// matches the word that starts with the Kelvin sign. That sign takes three bytes, so the match is
// 8 bytes long though the query has 6, and lengths must come from the text. Expressions without a
// fixed piece of text, such as \d+, have to work as well. The three flags written without names
// are case, whole word and expression, in that order.
INSTANTIATE_TEST_SUITE_P(
    Queries, SameAsThePlainScan,
    testing::Values(SameCase{"LiteralIgnoringCase", "marker", kPlain},
                    SameCase{"LiteralOfAsciiWithoutFoldingPartners", "value", kPlain},
                    SameCase{"LiteralCaseSensitive", "MARKER", kCase},
                    SameCase{"LiteralWithSyntaxCharacters", "a.b(", kPlain},
                    SameCase{"LiteralOfOneLetterWithAKelvinPartner", "k", kPlain},
                    SameCase{"LiteralStartingWithAKelvinPartner", "kelvin", kPlain},
                    SameCase{"LiteralWithLongSPartnersAroundItsPiece", "strasse", kPlain},
                    SameCase{"LiteralOfFoldingPartnersAlone", "ks", kPlain},
                    SameCase{"LiteralWithLettersOfTurkishPartners", "int", kPlain},
                    SameCase{"LiteralOfUnicode",
                             "stra\xC3\x9F"
                             "e",
                             kPlain},
                    SameCase{"LiteralOfUnicodeCaseSensitive", "caf\xC3\xA9", kCase},
                    SameCase{"LiteralOfASpace", " ", kPlain}, SameCase{"WholeWord", "foo", kWord},
                    SameCase{"WholeWordCaseSensitive", "Kelvin", FindOptions{true, true, false}},
                    SameCase{"RegexWithALiteralPrefix", "mark(er|ed)\\d?", kRegex},
                    SameCase{"RegexOfAPlainWord", "marker", kRegex},
                    SameCase{"RegexOfAlternatives", "(alpha|gamma)\\d*", kRegex},
                    SameCase{"RegexWithoutALiteral", "\\d+", kRegex},
                    SameCase{"RegexOfEmptyMatches", "a*", kRegex},
                    SameCase{"RegexAnchored", "^\\s*int|KER$", kRegex},
                    SameCase{"RegexOfUnicode", "caf\xC3\xA9|\xE2\x84\xAA", kRegex},
                    SameCase{"RegexWholeWord", "fo+|foob", kRegexWord}),
    [](const auto& info) { return info.param.name; });

// Typing a query on: each longer query searched only where the shorter one matched finds
// what a search of the whole text finds, also when the limit cut the shorter one's matches
// short, and in every case `narrows` allows.
TEST(Narrowing, FindsWhatASearchOfTheWholeTextFinds) {
  std::string capped;
  for (int i = 0; i < 300; ++i) capped += "a a a\n";
  for (int i = 0; i < 50; ++i) capped += "x ab abc\n";
  struct Typing {
    std::vector<std::string> queries;
    FindOptions options;
  };
  for (const Typing& typing :
       {Typing{{"m", "ma", "mar", "mark", "marke", "marker", "marker2", "marker2x"}, kPlain},
        Typing{{"MA", "MAR", "MARKER"}, kCase},
        Typing{{"s", "st", "str", "stra", "stra\xC3\x9F",
                "stra\xC3\x9F"
                "e"},
               kPlain},
        Typing{{"a", "a ", "a a", "ab", "abc"}, kPlain},
        Typing{{"(", "(f", "(fo", "(foo"}, kPlain}}) {
    for (const std::string& text : {search_text(), capped}) {
      const Buffer buffer = Buffer::from_text(text);
      for (std::optional<std::size_t> limit :
           {std::optional<std::size_t>(), std::optional<std::size_t>(100),
            std::optional<std::size_t>(editor::find::kMatchLimit)}) {
        // Only the first query has to be searched in the whole text. After that each step starts
        // from the result of the one before, as it does while typing, so an error would carry on
        // into the next query.
        auto earlier = editor::find::collect_matches(
            *Pattern::compile(typing.queries[0], typing.options), buffer, limit);
        for (std::size_t k = 1; k < typing.queries.size(); ++k) {
          const std::string& query = typing.queries[k];
          auto pattern = Pattern::compile(query, typing.options);
          ASSERT_TRUE(pattern.ok());
          auto whole = editor::find::collect_matches(*pattern, buffer, limit);
          // A query typed afresh ("a a", then "ab") is searched in the whole text.
          if (!editor::find::narrows(typing.queries[k - 1], query, typing.options)) {
            // For the options in this table, narrowing may be refused only if the query does not
            // continue the earlier one. Otherwise a `narrows` that always said no would pass
            // without testing anything.
            ASSERT_FALSE(query.starts_with(typing.queries[k - 1])) << query;
            earlier = std::move(whole);
            continue;
          }
          auto narrowed = editor::find::collect_matches_narrowed(*pattern, buffer, earlier, limit);
          ASSERT_EQ(narrowed, whole) << query << " under a limit of " << limit.value_or(0);
          // The narrowed result, not the full one, is handed on, so results narrowed several times
          // over are tested too.
          earlier = std::move(narrowed);
        }
      }
    }
  }
  // Options that let a longer query match where the shorter one does not, and queries that
  // do not go on from the earlier one.
  EXPECT_FALSE(editor::find::narrows("foo", "foob", kWord));
  // "a|b" also matches a lone "b", where "a" found nothing, so a longer expression can match in
  // new places.
  EXPECT_FALSE(editor::find::narrows("a", "a|b", kRegex));
  EXPECT_FALSE(editor::find::narrows("ab", "a", kPlain));
  // An unchanged query does not count as typing on.
  EXPECT_FALSE(editor::find::narrows("ab", "ab", kPlain));
  EXPECT_FALSE(editor::find::narrows("ab", "xab", kPlain));
  // An empty query has no matches, so narrowing to them would find nothing for the first letter
  // typed.
  EXPECT_FALSE(editor::find::narrows("", "a", kPlain));
}

TEST(Patterns, InvalidRegularExpressionIsAnError) {
  EXPECT_FALSE(Pattern::compile("(", kRegex).ok());
  EXPECT_TRUE(Pattern::compile("(", kPlain).ok());
}

TEST(Patterns, LimitStopsTheWalk) {
  auto pattern = Pattern::compile("a", kPlain);
  ASSERT_TRUE(pattern.ok());
  Buffer text = Buffer::from_text("aaa\naaa");
  // The limit counts over the whole text, not per line: three matches from the first line and one
  // from the second.
  EXPECT_EQ(editor::find::collect_matches(*pattern, text, 4).size(), 4u);
  EXPECT_EQ(editor::find::collect_matches(*pattern, text, std::nullopt).size(), 6u);
}

// The replacement is expanded for the match that the pattern finds in the line, and the result is
// compared with `expanded`.
struct TemplateCase {
  std::string name;
  std::string pattern;
  std::string line;
  std::string replacement;
  std::string expanded;
};

void PrintTo(const TemplateCase& c, std::ostream* os) {
  *os << c.name;
}

class Templates : public testing::TestWithParam<TemplateCase> {};

TEST_P(Templates, ExpandAgainstTheMatch) {
  const auto& c = GetParam();
  // Compiled with RE2 directly, so the expansion is tested apart from anything Pattern does with
  // the options.
  RE2 re(c.pattern);
  ASSERT_TRUE(re.ok());
  EXPECT_EQ(editor::find::expand_template(c.replacement, re, c.line, 0), c.expanded);
}

// A name after the dollar sign runs as far as it can: "$1a" asks for a group called "1a", which
// does not exist, and gives nothing. Braces end the name, so "${1}a" gives "aa". Groups that are
// missing or took no part in the match expand to nothing, while a dollar sign or an open brace
// that forms no complete reference stays as typed.
INSTANTIATE_TEST_SUITE_P(
    Replacements, Templates,
    testing::Values(TemplateCase{"SwapsGroups", "(\\w+)=(\\w+)", "key=value", "$2=$1", "value=key"},
                    TemplateCase{"DoubleDollar", "(a)", "a", "$$1", "$1"},
                    TemplateCase{"LongestNameRun", "(a)", "a", "$1a", ""},
                    TemplateCase{"BracedNumber", "(a)", "a", "${1}a", "aa"},
                    TemplateCase{"NamedGroup", "(?P<k>a)", "a", "<${k}|$k>", "<a|a>"},
                    TemplateCase{"MissingGroup", "(a)", "a", "[$7]", "[]"},
                    TemplateCase{"NonParticipatingGroup", "(a)|(b)", "a", "[$2]", "[]"},
                    TemplateCase{"TrailingDollarKept", "a", "a", "a$", "a$"},
                    TemplateCase{"UnclosedBraceKept", "(a)", "a", "${1", "${1"},
                    TemplateCase{"DollarBeforePunctuationKept", "a", "a", "$-", "$-"}),
    [](const auto& info) { return info.param.name; });

// A plain TEST can share this name with the table above, because gtest registers that suite with
// its prefix, as Replacements/Templates.
TEST(Templates, LiteralOutsideRegularExpressionMode) {
  auto pattern = Pattern::compile("key", kPlain);
  ASSERT_TRUE(pattern.ok());
  EXPECT_EQ(editor::find::replacement_text(&*pattern, kPlain, "$1", "key", 0), "$1");
}

TEST(Templates, MatchSearchedFromItsOwnStart) {
  auto pattern = Pattern::compile("(\\d)", kRegex);
  ASSERT_TRUE(pattern.ok());
  // The match starts at column 3, so the group is "2". A search from the start of the line would
  // find the "1" first and give "<1>".
  EXPECT_EQ(editor::find::replacement_text(&*pattern, kRegex, "<$1>", "a1b2", 3), "<2>");
}

// `current` counts from 0 and the label from 1, so index 2 of 12 reads "3 of 12". Without a
// current match only the count is shown.
struct LabelCase {
  std::string name;
  bool invalid;
  std::string query;
  std::size_t count;
  std::optional<std::size_t> current;
  editor::find::MatchLabel label;
};

void PrintTo(const LabelCase& c, std::ostream* os) {
  *os << c.name;
}

class Labels : public testing::TestWithParam<LabelCase> {};

TEST_P(Labels, ReadAsTheBarShowsThem) {
  const auto& c = GetParam();
  EXPECT_EQ(editor::find::match_label(c.invalid, c.query, c.count, c.current), c.label);
}

// A count of 10000 gets a plus sign, as the search stops there and more matches may follow; 9999
// is still exact. An invalid pattern has a colour of its own, an empty query and "No results"
// share a second one, and counts use a third.
INSTANTIATE_TEST_SUITE_P(
    Counts, Labels,
    testing::Values(LabelCase{"Invalid", true, "(", 0, std::nullopt, {"Invalid pattern", 0xE6B3B8}},
                    LabelCase{"EmptyQuery", false, "", 0, std::nullopt, {"", 0x4E4E4D}},
                    LabelCase{"NoResults", false, "q", 0, std::nullopt, {"No results", 0x4E4E4D}},
                    LabelCase{"CurrentOfCount", false, "a", 12, 2, {"3 of 12", 0x6E6E6E}},
                    LabelCase{"CountOnly", false, "a", 12, std::nullopt, {"12", 0x6E6E6E}},
                    LabelCase{"Capped", false, "a", 10000, 6, {"7 of 10000+", 0x6E6E6E}},
                    LabelCase{"JustBelowCap", false, "a", 9999, 0, {"1 of 9999", 0x6E6E6E}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
