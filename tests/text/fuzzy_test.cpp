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
