#include "editor/find.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <ostream>
#include <string>
#include <vector>

#include "escaped_text.h"

using editor::find::FindOptions;
using editor::find::Pattern;
using text::Buffer;
using text::TextRange;

namespace {

constexpr FindOptions kPlain{};
constexpr FindOptions kCase{.case_sensitive = true};
constexpr FindOptions kWord{.whole_word = true};
constexpr FindOptions kRegex{.regular_expression = true};
constexpr FindOptions kRegexWord{.whole_word = true, .regular_expression = true};

// "line:start-end" for each match.
std::vector<std::string> found(const std::string& query, const FindOptions& options,
                               const std::string& text) {
  auto pattern = Pattern::compile(query, options);
  EXPECT_TRUE(pattern.ok()) << query;
  if (!pattern) return {};
  std::vector<std::string> out;
  for (const TextRange& r :
       editor::find::collect_matches(*pattern, Buffer::from_text(text), std::nullopt))
    out.push_back(std::to_string(r.start.line) + ":" + std::to_string(r.start.column) + "-" +
                  std::to_string(r.end.column));
  return out;
}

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

TEST(Patterns, InvalidRegularExpressionIsAnError) {
  EXPECT_FALSE(Pattern::compile("(", kRegex).ok());
  EXPECT_TRUE(Pattern::compile("(", kPlain).ok());
}

TEST(Patterns, LimitStopsTheWalk) {
  auto pattern = Pattern::compile("a", kPlain);
  ASSERT_TRUE(pattern.ok());
  Buffer text = Buffer::from_text("aaa\naaa");
  EXPECT_EQ(editor::find::collect_matches(*pattern, text, 4).size(), 4u);
  EXPECT_EQ(editor::find::collect_matches(*pattern, text, std::nullopt).size(), 6u);
}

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
  RE2 re(c.pattern);
  ASSERT_TRUE(re.ok());
  EXPECT_EQ(editor::find::expand_template(c.replacement, re, c.line, 0), c.expanded);
}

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

TEST(Templates, LiteralOutsideRegularExpressionMode) {
  auto pattern = Pattern::compile("key", kPlain);
  ASSERT_TRUE(pattern.ok());
  EXPECT_EQ(editor::find::replacement_text(&*pattern, kPlain, "$1", "key", 0), "$1");
}

TEST(Templates, MatchSearchedFromItsOwnStart) {
  auto pattern = Pattern::compile("(\\d)", kRegex);
  ASSERT_TRUE(pattern.ok());
  EXPECT_EQ(editor::find::replacement_text(&*pattern, kRegex, "<$1>", "a1b2", 3), "<2>");
}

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
