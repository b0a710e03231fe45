// The fuzzy scorer against its worked results, and the cuts it makes to the texts.
#include "text/fuzzy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using text::fuzzy_match;

struct FuzzyCase {
  std::string query;
  std::string candidate;
  std::optional<int> score;
  std::vector<std::uint32_t> positions;
};

TEST(FuzzyMatch, WorkedResults) {
  const std::vector<FuzzyCase> cases = {
      {"ab", "ab", 50, {0, 1}},
      {"ab", "abc", 30, {0, 1}},
      {"Ab", "ab", 17, {0, 1}},
      {"gl", "glob", 30, {0, 1}},
      {"gl", "getLine", 11, {0, 3}},
      {"gl", "get_line", 11, {0, 4}},
      {"fb", "foo_bar", 12, {0, 4}},
      {"ab", "xaxb", 0, {1, 3}},
      {"pr", "eprintln", 8, {1, 2}},
      {"str", "substr", 16, {3, 4, 5}},
      {"str", "to_string", 22, {3, 4, 5}},
      {"x", "abc", std::nullopt, {}},
      {"abcd", "abc", std::nullopt, {}},
      {"", "abc", 0, {}},
      {"", "", 0, {}},
      {"a", "", std::nullopt, {}},
      // Positions count characters: "é" is two bytes.
      {"x", "\xC3\xA9_x", 8, {2}},
      // U+0130 folds to the first character of its lowercase mapping, "i".
      {"i", "\xC4\xB0", 9, {0}},
  };
  for (const FuzzyCase& c : cases) {
    std::optional<text::FuzzyMatch> m = fuzzy_match(c.query, c.candidate);
    ASSERT_EQ(m.has_value(), c.score.has_value()) << c.query << " / " << c.candidate;
    if (!m) continue;
    EXPECT_EQ(m->score, *c.score) << c.query << " / " << c.candidate;
    EXPECT_EQ(m->positions, c.positions) << c.query << " / " << c.candidate;
  }
}

TEST(FuzzyMatch, CutsBothTextsAndNeverDropsBelowTheLengthPenaltyCap) {
  // Only the first 40 query characters count: the 41st, not in the candidate, is cut.
  const std::string forty(40, 'a');
  ASSERT_TRUE(fuzzy_match(forty + "z", forty));
  // A candidate is searched in its first 96 characters only.
  EXPECT_FALSE(fuzzy_match("z", std::string(96, 'a') + "z"));
  const auto a = fuzzy_match("a", "a" + std::string(95, 'b'));
  const auto b = fuzzy_match("a", "a" + std::string(500, 'b'));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->score, b->score);
  EXPECT_EQ(a->score, 10 - 95 / 3 + 12);
  // Late starts and long gaps make scores negative.
  const auto late = fuzzy_match("z", std::string(60, '-') + "q" + "z" + std::string(30, '-'));
  ASSERT_TRUE(late);
  EXPECT_LT(late->score, 0);
}

}  // namespace

// The score alone is the score of the full match, for every one-character query against
// candidates that put it at each kind of boundary, in each case, past the part read and
// beside characters outside ASCII.
TEST(FuzzyScore, IsTheScoreOfTheMatch) {
  const std::string long_tail = std::string(100, 'x') + "e";
  const std::vector<std::string> candidates = {
      "",
      "e",
      "E",
      "ee",
      "src/editor/line_matcher.cpp",
      "getElement",
      "Makefile",
      "a.e",
      "a e",
      "a(e",
      "a-e",
      "a:e",
      "a<e",
      "a_e",
      "a#e",
      "9e",
      "aE",
      "AE",
      "xxxxxxxxxxxxe",
      long_tail,
      std::string(95, 'x') + "E",
      "caf\xC3\xA9/e.txt",
      "\xC3\x89t\xC3\xA9",
      "tests/ui/Readme.MD",
      "abcdefghijklmnopq/caf\xC3\xA9"
      "e",
      "src/parser/EXPR_e.rs",
  };
  for (const char* query : {"e", "E", "x", "_", "/", ".", " ", "9", "m", "\xC3\xA9"})
    for (const std::string& candidate : candidates) {
      const auto match = text::fuzzy_match(query, candidate);
      const auto score = text::fuzzy_score(query, candidate);
      EXPECT_EQ(score, match ? std::optional(match->score) : std::nullopt)
          << "\"" << query << "\" in \"" << candidate << "\"";
    }
}
