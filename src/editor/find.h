// Find and replace in one file: the options, the pattern built from the query, the
// matches of a pattern line by line, the replacement text of one match (with the "$"
// templates of regular-expression mode) and the match-count label of the find bar.
// Whole-word mode checks Unicode word edges itself, because the expression engine's
// "\b" knows only ASCII word characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "text/buffer.h"

namespace re2 {
class RE2;
}

namespace editor::find {

// The three switches of the find bar, copied as one value.
struct FindOptions {
  bool case_sensitive = false;
  bool whole_word = false;
  bool regular_expression = false;
  bool operator==(const FindOptions&) const = default;
};

// The stored matches stop at this many; the bar shows the count as capped.
inline constexpr std::size_t kMatchLimit = 10'000;

// A compiled query: the expression and whether its matches must sit on word edges.
class Pattern {
 public:
  // The query as typed, escaped unless it is a regular expression, compiled
  // case-insensitively unless case matters. An invalid expression is an error.
  static Result<Pattern> compile(std::string_view query, const FindOptions& options);
  // A literal text matched without regard to case (the project-wide replace).
  static Result<Pattern> literal_ignoring_case(std::string_view text);

  const re2::RE2& expression() const { return *expression_; }
  bool whole_word() const { return whole_word_; }

  // The first match in `line` that starts at or after `from`: non-empty, on word edges
  // in whole-word mode. Positions are byte offsets into the line.
  struct Span {
    std::size_t start;
    std::size_t end;
  };
  std::optional<Span> find_in(std::string_view line, std::size_t from) const;
  // False when `line` holds no match that starts at or after `from`, told without the
  // expression where a piece of text every match holds is known.
  bool may_match(std::string_view line, std::size_t from = 0) const;

 private:
  Pattern(std::shared_ptr<const re2::RE2> expression, std::shared_ptr<const re2::RE2> longest,
          bool whole_word)
      : expression_(std::move(expression)), longest_(std::move(longest)), whole_word_(whole_word) {}
  std::optional<std::size_t> word_end_from(std::string_view line, std::size_t start,
                                           std::size_t preferred_end) const;
  std::shared_ptr<const re2::RE2> expression_;
  // Whole-word regular expressions only: the same expression matching leftmost-longest,
  // which bounds the other ends a match at one start may take.
  std::shared_ptr<const re2::RE2> longest_;
  bool whole_word_ = false;
  // The pieces of text every match holds, when they are known (find.cpp).
  struct Prefilter;
  std::shared_ptr<const Prefilter> prefilter_;
};

// The non-overlapping matches of the pattern, line by line in document order, each
// within one line; at most `limit` when one is given.
std::vector<text::TextRange> collect_matches(const Pattern& pattern, const text::Buffer& text,
                                             std::optional<std::size_t> limit);

// Whether every line where a search for `query` can match holds a match of `earlier`, in
// the same text with the same options: a plain query (not a regular expression, not
// whole words) that goes on from the earlier one, as typing does.
bool narrows(std::string_view earlier, std::string_view query, const FindOptions& options);

// `collect_matches` of a query that `narrows` the one that found `earlier` (with the same
// limit): only the lines of those matches are searched, and when the limit cut them
// short, every line after the last of them.
std::vector<text::TextRange> collect_matches_narrowed(const Pattern& pattern,
                                                      const text::Buffer& text,
                                                      const std::vector<text::TextRange>& earlier,
                                                      std::optional<std::size_t> limit);

// Expands a replacement template against the groups of a match: "$$" is a dollar sign,
// "$name" (the longest run of ASCII letters, digits and "_") and "${name}" a group by
// number or name; a missing group gives nothing, a "$" that starts no reference stays.
std::string expand_template(std::string_view replacement, const re2::RE2& expression,
                            std::string_view line, std::size_t match_start);

// What one match is replaced by: the template expanded in regular-expression mode,
// else the replacement taken literally.
std::string replacement_text(const Pattern* pattern, const FindOptions& options,
                             std::string_view replacement, std::string_view line,
                             std::size_t match_start);

// The match-count label and its colour (0xRRGGBB).
struct MatchLabel {
  std::string text;
  std::uint32_t color = 0;
  bool operator==(const MatchLabel&) const = default;
};

MatchLabel match_label(bool invalid_pattern, std::string_view query, std::size_t match_count,
                       std::optional<std::size_t> current);

}  // namespace editor::find
