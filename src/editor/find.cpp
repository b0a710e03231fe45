#include "editor/find.h"

#include <re2/re2.h>

#include "ai/tools/line_matcher.h"
#include "core/ascii.h"
#include "text/unicode.h"
#include "ui/theme.h"

namespace editor::find {

using text::TextRange;

namespace {

bool is_word_char(char32_t c) {
  return text::char_class(c) == text::CharClass::Word;
}

// A Unicode word edge: a word character on exactly one side of the offset.
bool on_word_edge(std::string_view line, std::size_t offset) {
  bool before = offset > 0 && is_word_char(text::decode_before(line, offset).code_point);
  bool after = offset < line.size() && is_word_char(text::decode_at(line, offset).code_point);
  return before != after;
}

bool is_template_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::optional<int> group_index(const re2::RE2& expression, std::string_view name) {
  bool digits = !name.empty() && name.find_first_not_of("0123456789") == std::string_view::npos;
  if (digits) {
    if (name.size() > 9) return std::nullopt;
    return std::stoi(std::string(name));
  }
  const auto& named = expression.NamedCapturingGroups();
  auto it = named.find(std::string(name));
  if (it == named.end()) return std::nullopt;
  return it->second;
}

}  // namespace

// An ASCII query's matches ignoring case, found as the expression finds them: a letter
// matches itself in either case, and "k" and "s" also match the Kelvin sign and the long
// s, which fold to them; every other character matches itself. Its longest piece without
// "k" or "s" is looked for first, then the rest of the query around it.
class FoldedQuery {
 public:
  FoldedQuery(std::string_view query, ai::tools::LiteralFinder piece)
      : query_(core::ascii_lower(query)), piece_(std::move(piece)) {
    piece_at_ = query_.find(piece_.needle());
  }

  // The piece is taken at its first place in the query, so the first place of it in the
  // line that makes a match starts the leftmost match: one starting earlier would hold the
  // piece, in ASCII, before that place in the query.
  std::optional<Pattern::Span> find(std::string_view line, std::size_t from) const {
    const std::size_t m = piece_.needle().size();
    for (std::size_t at = piece_.find(line, from + piece_at_); at != std::string_view::npos;
         at = piece_.find(line, at + 1)) {
      std::size_t start = at, end = at + m;
      bool whole = true;
      for (std::size_t i = piece_at_; whole && i-- > 0;) {
        const std::size_t width = width_before(query_[i], line, start);
        whole = width > 0;
        start -= width;
      }
      for (std::size_t i = piece_at_ + m; whole && i < query_.size(); ++i) {
        const std::size_t width = width_at(query_[i], line, end);
        whole = width > 0;
        end += width;
      }
      if (whole && start >= from) return Pattern::Span{start, end};
    }
    return std::nullopt;
  }

 private:
  // The bytes that stand for `q` at `at`, or ending at `end`; 0 when none do.
  static std::size_t width_at(char q, std::string_view line, std::size_t at) {
    if (at >= line.size()) return 0;
    if (same(q, line[at])) return 1;
    const std::string_view other = folded_from(q);
    return !other.empty() && line.substr(at).starts_with(other) ? other.size() : 0;
  }
  static std::size_t width_before(char q, std::string_view line, std::size_t end) {
    if (end == 0) return 0;
    if (same(q, line[end - 1])) return 1;
    const std::string_view other = folded_from(q);
    return !other.empty() && line.substr(0, end).ends_with(other) ? other.size() : 0;
  }
  static bool same(char q, char c) { return q >= 'a' && q <= 'z' ? (c | 0x20) == q : c == q; }
  // The character outside ASCII that folds to `q`, if any.
  static std::string_view folded_from(char q) {
    if (q == 'k') return "\xE2\x84\xAA";
    if (q == 's') return "\xC5\xBF";
    return {};
  }

  std::string query_;
  ai::tools::LiteralFinder piece_;
  std::size_t piece_at_ = 0;
};

// What finds a query's matches, or the lines that may hold them, without the expression.
struct Pattern::Prefilter {
  // A piece of text every match holds, or the pieces of which it holds one.
  std::optional<ai::tools::LiteralFinder> literal;
  std::optional<ai::tools::PieceFilter> pieces;
  // The literal's places are the matches themselves: it is the whole query, compared as
  // the expression compares it.
  bool literal_is_match = false;
  // Or the places of the folded query are.
  std::optional<FoldedQuery> folded;

  bool finds_matches() const { return literal_is_match || folded; }

  std::optional<Span> find(std::string_view line, std::size_t from) const {
    if (from > line.size()) return std::nullopt;
    if (folded) return folded->find(line, from);
    const std::size_t at = literal->find(line, from);
    if (at == std::string_view::npos) return std::nullopt;
    return Span{at, at + literal->needle().size()};
  }

  static std::shared_ptr<const Prefilter> of(std::string_view query, const FindOptions& options) {
    auto out = std::make_shared<Prefilter>();
    if (!options.regular_expression) {
      out->literal = ai::tools::LiteralFinder::for_literal(query, options.case_sensitive);
    } else {
      out->literal = ai::tools::LiteralFinder::for_pattern(query, options.case_sensitive);
      if (!out->literal)
        out->pieces = ai::tools::PieceFilter::for_pattern(query, options.case_sensitive);
    }
    if (!out->literal && !out->pieces) return nullptr;
    if (options.regular_expression || options.whole_word) return out;
    if (options.case_sensitive) {
      out->literal_is_match = true;
    } else if (std::all_of(query.begin(), query.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
      out->folded.emplace(query, *out->literal);
    }
    return out;
  }
};

Result<Pattern> Pattern::compile(std::string_view query, const FindOptions& options) {
  std::string text = options.regular_expression ? std::string(query) : RE2::QuoteMeta(query);
  // The group keeps an alternation whole between the word edges, which are checked on
  // each match as Unicode sees words (the engine's \b knows ASCII words only).
  if (options.whole_word) text = "(?:" + text + ")";
  if (!options.case_sensitive) text = "(?i)" + text;
  RE2::Options re_options;
  re_options.set_log_errors(false);
  auto expression = std::make_shared<const RE2>(text, re_options);
  if (!expression->ok()) return err("The search pattern isn't a valid regular expression.");
  std::shared_ptr<const RE2> longest;
  if (options.whole_word && options.regular_expression) {
    re_options.set_longest_match(true);
    longest = std::make_shared<const RE2>(text, re_options);
  }
  Pattern pattern(std::move(expression), std::move(longest), options.whole_word);
  pattern.prefilter_ = Prefilter::of(query, options);
  return pattern;
}

Result<Pattern> Pattern::literal_ignoring_case(std::string_view text) {
  return compile(text, FindOptions{});
}

// Where a whole-word match at `start` ends: the preferred match's end when it is a word
// edge, else the furthest word edge that another way of matching there reaches, as a
// backtracking "\b(?:…)\b" would find ("a|ab" in "ab" is "ab").
std::optional<std::size_t> Pattern::word_end_from(std::string_view line, std::size_t start,
                                                  std::size_t preferred_end) const {
  if (on_word_edge(line, preferred_end)) return preferred_end;
  if (!longest_) return std::nullopt;
  re2::StringPiece found;
  if (!longest_->Match(line, start, line.size(), RE2::ANCHOR_START, &found, 1)) return std::nullopt;
  for (std::size_t end = start + found.size(); end > start;
       end -= text::decode_before(line, end).length) {
    if (end == preferred_end || !on_word_edge(line, end)) continue;
    if (expression_->Match(line, start, end, RE2::ANCHOR_BOTH, nullptr, 0)) return end;
  }
  return std::nullopt;
}

bool Pattern::may_match(std::string_view line, std::size_t from) const {
  // Where the matches are found without the expression, finding one is the same search.
  if (!prefilter_ || prefilter_->finds_matches()) return true;
  if (prefilter_->literal) return prefilter_->literal->find(line, from) != std::string_view::npos;
  return from > 0 || prefilter_->pieces->may_match(line);
}

std::optional<Pattern::Span> Pattern::find_in(std::string_view line, std::size_t from) const {
  if (prefilter_ && prefilter_->finds_matches()) return prefilter_->find(line, from);
  re2::StringPiece found;
  while (from <= line.size()) {
    if (!expression_->Match(line, from, line.size(), RE2::UNANCHORED, &found, 1))
      return std::nullopt;
    std::size_t start = static_cast<std::size_t>(found.data() - line.data());
    std::size_t end = start + found.size();
    if (end > start && !whole_word_) return Span{start, end};
    if (end > start && on_word_edge(line, start)) {
      if (auto word_end = word_end_from(line, start, end)) return Span{start, *word_end};
    }
    if (start >= line.size()) return std::nullopt;
    // Rejected: the next match may start inside this one, one character on.
    from = start + text::decode_at(line, start).length;
  }
  return std::nullopt;
}

namespace {

// Adds the matches of one line; false once the limit is reached.
bool collect_line(const Pattern& pattern, std::size_t index, std::string_view line,
                  std::optional<std::size_t> limit, std::vector<TextRange>& matches) {
  for (std::size_t from = 0; pattern.may_match(line, from);) {
    const std::optional<Pattern::Span> span = pattern.find_in(line, from);
    if (!span) break;
    if (limit && matches.size() >= *limit) return false;
    matches.push_back({{index, span->start}, {index, span->end}});
    from = span->end;
  }
  return true;
}

}  // namespace

std::vector<TextRange> collect_matches(const Pattern& pattern, const text::Buffer& text,
                                       std::optional<std::size_t> limit) {
  std::vector<TextRange> matches;
  for (text::LineCursor c(text, 0); !c.at_end(); c.next())
    if (!collect_line(pattern, c.index(), c.line(), limit, matches)) break;
  return matches;
}

bool narrows(std::string_view earlier, std::string_view query, const FindOptions& options) {
  // A match of a longer plain query begins with one of the shorter; a word edge after the
  // shorter one, or an expression, need not hold for the longer.
  return !options.regular_expression && !options.whole_word && !earlier.empty() &&
         query.size() > earlier.size() && query.starts_with(earlier);
}

std::vector<TextRange> collect_matches_narrowed(const Pattern& pattern, const text::Buffer& text,
                                                const std::vector<TextRange>& earlier,
                                                std::optional<std::size_t> limit) {
  std::vector<TextRange> matches;
  text::LineCursor c(text, 0);
  for (const TextRange& m : earlier) {
    if (m.start.line < c.index() || c.at_end()) continue;
    c.advance_to(m.start.line);
    if (c.at_end() || !collect_line(pattern, c.index(), c.line(), limit, matches)) return matches;
    c.next();
  }
  if (!limit || earlier.size() < *limit) return matches;
  if (!earlier.empty()) c.advance_to(earlier.back().start.line + 1);
  for (; !c.at_end(); c.next())
    if (!collect_line(pattern, c.index(), c.line(), limit, matches)) break;
  return matches;
}

std::string expand_template(std::string_view replacement, const re2::RE2& expression,
                            std::string_view line, std::size_t match_start) {
  int groups = expression.NumberOfCapturingGroups() + 1;
  std::vector<re2::StringPiece> captures(static_cast<std::size_t>(groups));
  if (!expression.Match(line, match_start, line.size(), RE2::UNANCHORED, captures.data(), groups) ||
      static_cast<std::size_t>(captures[0].data() - line.data()) != match_start)
    return std::string(replacement);
  auto group_text = [&](std::string_view name) -> std::string_view {
    auto index = group_index(expression, name);
    if (!index || *index >= groups || captures[*index].data() == nullptr) return {};
    return {captures[*index].data(), captures[*index].size()};
  };
  std::string out;
  for (std::size_t i = 0; i < replacement.size();) {
    char c = replacement[i];
    if (c != '$' || i + 1 >= replacement.size()) {
      out += c;
      ++i;
      continue;
    }
    char next = replacement[i + 1];
    if (next == '$') {
      out += '$';
      i += 2;
    } else if (next == '{') {
      std::size_t close = replacement.find('}', i + 2);
      if (close == std::string_view::npos) {
        out += c;
        ++i;
        continue;
      }
      out += group_text(replacement.substr(i + 2, close - i - 2));
      i = close + 1;
    } else if (is_template_name_char(next)) {
      std::size_t end = i + 1;
      while (end < replacement.size() && is_template_name_char(replacement[end])) ++end;
      out += group_text(replacement.substr(i + 1, end - i - 1));
      i = end;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

std::string replacement_text(const Pattern* pattern, const FindOptions& options,
                             std::string_view replacement, std::string_view line,
                             std::size_t match_start) {
  if (!options.regular_expression || pattern == nullptr) return std::string(replacement);
  return expand_template(replacement, pattern->expression(), line, match_start);
}

MatchLabel match_label(bool invalid_pattern, std::string_view query, std::size_t match_count,
                       std::optional<std::size_t> current) {
  if (invalid_pattern) return {"Invalid pattern", ui::theme::error_text};
  if (query.empty()) return {"", ui::theme::faint};
  if (match_count == 0) return {"No results", ui::theme::faint};
  std::string count = match_count > 9999 ? "10000+" : std::to_string(match_count);
  if (current) return {std::to_string(*current + 1) + " of " + count, ui::theme::muted};
  return {count, ui::theme::muted};
}

}  // namespace editor::find
