// The program's one fuzzy scorer: whether a query matches a candidate, how well, which
// candidate characters to highlight, and a quick test that rules out candidates that
// cannot match. Pure and synchronous.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace text {

// How well a query matched a candidate: the score (higher is better, may be negative)
// and, per query character, the character index in the candidate it sits on.
struct FuzzyMatch {
  std::int32_t score = 0;
  std::vector<std::uint32_t> positions;
  bool operator==(const FuzzyMatch&) const = default;
};

// A letter or digit in the Unicode sense, or "_".
bool is_word_char(char32_t c);
// True when every character of `text` is a word character.
bool all_word_chars(std::string_view text);

// The bonus of candidate character `i` from the character before it.
std::int32_t boundary_bonus(const std::vector<char32_t>& candidate, std::size_t i);

// The matcher reads at most this many characters of a query.
inline constexpr std::size_t kQueryCut = 40;

// The query against the candidate (both UTF-8), none when it doesn't match. An empty
// query matches everything with score 0.
std::optional<FuzzyMatch> fuzzy_match(std::string_view query, std::string_view candidate);
// False only when `fuzzy_match` finds no match for certain: a query character that does
// not occur, case folded, in order in the candidate. A test without allocation, for
// passing over long lists none of whose items can match.
bool may_match(std::string_view query, std::string_view candidate);
// The score `fuzzy_match` gives, without the positions: for ranking long lists, where
// most candidates are never shown.
std::optional<std::int32_t> fuzzy_score(std::string_view query, std::string_view candidate);

}  // namespace text
