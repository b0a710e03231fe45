// The line tokenizer: colours one line for one language as a list of spans, carrying a
// small state from line to line so that block comments, long brackets and multi-line
// strings continue on the lines after the one that opens them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "syntax/language.h"

namespace syntax {

// What a span of a line is; the values index the colour tables.
enum class TokenKind : std::uint8_t {
  Plain = 0,
  Keyword = 1,
  Constant = 2,
  String = 3,
  Number = 4,
  Comment = 5,
  Type = 6,
  Function = 7,
  Punctuation = 8,
};

// A coloured stretch of a line: bytes [start, end) of kind `kind`.
struct HighlightSpan {
  std::size_t start = 0;
  std::size_t end = 0;
  TokenKind kind = TokenKind::Plain;
  bool operator==(const HighlightSpan&) const = default;
};

// The scanner's state at a line boundary.
struct LineState {
  enum class Kind : std::uint8_t { Normal, BlockComment, String, LongBracket };
  Kind kind = Kind::Normal;
  // String: the byte that closes it.
  char quote = 0;
  // LongBracket: a long comment rather than a long string.
  bool comment = false;
  // LongBracket: the number of "=" between the brackets.
  std::uint32_t level = 0;

  static LineState normal() { return {}; }
  static LineState block_comment() { return {Kind::BlockComment}; }
  static LineState string(char quote) { return {Kind::String, quote}; }
  static LineState long_bracket(std::uint32_t level, bool comment) {
    return {Kind::LongBracket, 0, comment, level};
  }
  bool operator==(const LineState&) const = default;
};

// The spans of one line, in order, covering it, neighbours of one kind merged; and the
// state at its end.
struct LineHighlight {
  std::vector<HighlightSpan> spans;
  LineState state;
};

// Colours a line (without its line ending) that starts in `start`. Takes any text.
LineHighlight highlight_line(const Language& language, std::string_view line, LineState start);

// A scan of part of a long line. It starts at `from`, which is 0 (in the line's start
// state) or a resume point (in the normal state), and stops at the first token edge at
// or after `until`, keeping the spans that end after `keep_from`. Resume points are
// offsets where a scan may start knowing nothing of the bytes before them, and that
// stay valid while only bytes after them change; those the scan passes, one every
// `spacing` bytes after `last_resume`, are added to `resume` when it is given.
struct PartRequest {
  std::size_t from = 0;
  std::size_t until = 0;
  std::size_t keep_from = 0;
  std::vector<std::size_t>* resume = nullptr;
  std::size_t spacing = 4096;
  std::size_t last_resume = 0;
};

// The spans kept, the state where the scan stopped and that offset (the line's length
// when it ran to the end, where the state is the line's end state).
struct PartScan {
  std::vector<HighlightSpan> spans;
  LineState state;
  std::size_t end = 0;
};

PartScan scan_part(const Language& language, std::string_view line, LineState start,
                   const PartRequest& request);

// The state at the end of a line that starts in `start`, as `highlight_line` gives it,
// without keeping the spans.
LineState end_state(const Language& language, std::string_view line, LineState start);

// False when every line of the language starts in the normal state: it has no block
// comments, long brackets or strings that go on past a line's end.
bool carries_state(const Language& language);

// The byte length of the longest prefix of "_", ASCII letters and digits, and
// characters with the Alphabetic or Numeric property.
std::size_t identifier_len(std::string_view text);

// True when the word holds a lowercase letter (ASCII, or Lowercase from U+00AA on).
bool is_type_name(std::string_view word);

}  // namespace syntax
