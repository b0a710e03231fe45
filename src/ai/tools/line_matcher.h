// Finding the lines of a text that a regular expression matches, each line tested as if
// alone (so "^" and "$" are its start and end). A whole file is scanned at once where
// that means the same: literal patterns through a fast substring prefilter; patterns
// whose every match holds one of a few plain pieces by a fast search for those pieces,
// the expression run only on the lines that hold them; other patterns through RE2's
// multi-line form; anything else line by line.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <vector>

#include <re2/filtered_re2.h>
#include <re2/re2.h>

#include "core/result.h"

namespace ai::tools {

// The first place at or after `from` of a byte outside ASCII, or npos.
size_t next_non_ascii(std::string_view text, size_t from);

// A piece of text every match of a literal pattern contains, found fast.
class LiteralFinder {
 public:
  // The finder of a pattern with no regular-expression syntax, or none.
  static std::optional<LiteralFinder> for_pattern(std::string_view pattern, bool case_sensitive);
  // The finder of a piece that every match of the plain text `pattern` holds: all of it
  // where case matters, else its longest run of ASCII whose only case partners are ASCII;
  // none when that run is empty.
  static std::optional<LiteralFinder> for_literal(std::string_view pattern, bool case_sensitive);
  // The finder of a plain, non-empty text; with `fold`, ASCII letters match in either
  // case (the text's own letters given lower-cased).
  static LiteralFinder for_text(std::string text, bool fold);

  // The first place at or after `from` where the piece occurs, or npos.
  size_t find(std::string_view text, size_t from) const;
  // The same, and sets `high` when a byte outside ASCII lies among those from `from` to the
  // end of the piece found, or to the text's end; others it may have read past are told too.
  size_t find(std::string_view text, size_t from, bool& high) const;

  const std::string& needle() const { return needle_; }

 private:
  bool matches_at(const char* at) const;
  // The first of the places `bits` marks (bit k for `at` + k) where the whole piece is, as
  // k, or npos.
  size_t first_candidate(const char* at, std::uint64_t bits) const;
  // Picks the two bytes of the piece that the scans compare first.
  void choose_probes();
  template <bool kNote>
  size_t find_noting(std::string_view text, size_t from, bool* high) const;
  template <bool kNote>
  size_t scan(std::string_view text, size_t from, bool* high) const;
  template <bool kNote>
  size_t wide_turns(std::string_view text, size_t& i, size_t last_start, bool* high) const;

  std::string needle_;  // letters lower-cased where case is ignored
  bool fold_ = false;   // ASCII letters compare without regard to case
  // The places in the piece of the two bytes the scans compare at every place of the text,
  // the rarest in code and prose (`near_` before `far_`), so that few places need the
  // whole piece compared.
  size_t near_ = 0, far_ = 0;
};

// The plain pieces of which every line a regular expression matches holds at least one,
// when it has a few (RE2's prefilter): they are lower-cased and looked for with ASCII
// letters folded, which is lower-casing exactly only on a line of ASCII alone, so a line
// with any other byte may match whatever it holds.
class PieceFilter {
 public:
  // None when some match needs no piece, or when there are too many pieces.
  static std::optional<PieceFilter> for_pattern(std::string_view pattern, bool case_sensitive);

  const std::vector<LiteralFinder>& pieces() const { return pieces_; }
  // The pieces whose places make the lines worth a look: the longest one a match cannot do
  // without, else all of them.
  const std::vector<size_t>& triggers() const { return triggers_; }
  // True when the line may hold a match: it holds a byte outside ASCII, or a trigger.
  bool may_match(std::string_view line) const;
  // True when the pieces `held` (indexes into `pieces`) may make a match; `passed` is
  // scratch.
  bool allows(const std::vector<int>& held, std::vector<int>& passed) const;

 private:
  std::shared_ptr<re2::FilteredRE2> filter_;
  std::vector<LiteralFinder> pieces_;
  std::vector<size_t> triggers_;
};

// The compiled pattern of one search; not shared between threads.
class LineMatcher {
 public:
  // Fails with "Invalid pattern: …" when RE2 refuses the pattern or its program would
  // pass 4 MiB.
  static Result<LineMatcher> compile(std::string_view pattern, bool case_sensitive);

  // Calls `found(number, line)` for each matching line of `text`, numbered from 1, until
  // it returns false.
  void each_match(std::string_view text,
                  const std::function<bool(uint64_t, std::string_view)>& found);

  // The lower-cased plain pieces of which a line must hold at least one to match, when
  // the lines are found through them; empty otherwise.
  std::vector<std::string> pieces() const;

 private:
  void scan_pieces(std::string_view text,
                   const std::function<bool(uint64_t, std::string_view)>& found);
  // True when the pieces `line` holds may make a match there.
  bool pieces_allow(std::string_view line);
  void scan_literal(std::string_view text,
                    const std::function<bool(uint64_t, std::string_view)>& found) const;
  void scan_text(std::string_view text,
                 const std::function<bool(uint64_t, std::string_view)>& found) const;

  std::shared_ptr<re2::RE2> line_;
  std::shared_ptr<re2::RE2> text_;
  std::optional<LiteralFinder> literal_;
  std::optional<PieceFilter> filter_;
  std::vector<size_t> next_;  // each trigger's next place in the text
  std::vector<int> held_;
  std::vector<int> passed_;
  std::string buffer_;
};

}  // namespace ai::tools
