// Finding the lines of a text that a regular expression matches, each line tested as if
// alone (so "^" and "$" are its start and end). A whole file is scanned at once where
// that means the same: literal patterns through a fast substring prefilter, other
// patterns through RE2's multi-line form; anything else line by line.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <re2/re2.h>

#include "core/result.h"

namespace ai::tools {

// A piece of text every match of a literal pattern contains, found fast.
class LiteralFinder {
 public:
  // The finder of a pattern with no regular-expression syntax, or none.
  static std::optional<LiteralFinder> for_pattern(std::string_view pattern, bool case_sensitive);
  // The finder of a plain, non-empty text; with `fold`, ASCII letters match in either
  // case (the text's own letters given lower-cased).
  static LiteralFinder for_text(std::string text, bool fold);

  // The first place at or after `from` where the piece occurs, or npos.
  size_t find(std::string_view text, size_t from) const;

  const std::string& needle() const { return needle_; }

 private:
  bool matches_at(const char* at) const;

  std::string needle_;  // letters lower-cased where case is ignored
  bool fold_ = false;   // ASCII letters compare without regard to case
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

 private:
  void scan_literal(std::string_view text,
                    const std::function<bool(uint64_t, std::string_view)>& found) const;
  void scan_text(std::string_view text,
                 const std::function<bool(uint64_t, std::string_view)>& found) const;

  std::shared_ptr<re2::RE2> line_;
  std::shared_ptr<re2::RE2> text_;
  std::optional<LiteralFinder> literal_;
  std::string buffer_;
};

}  // namespace ai::tools
