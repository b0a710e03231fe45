// The typing rules for brackets, quotes and markup tags: which characters pair and with
// what, where a pair may be inserted, the per-line tokenizer states that tell strings
// and comments apart without tokenizing the file from its start, the bracket search
// that skips strings and comments, and the open-tag reading behind closing a tag on
// ">". The editor applies them; everything here reads text and states only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/language.h"
#include "syntax/tokenizer.h"
#include "text/buffer.h"

namespace editor::pairs {

// The closer of an opening bracket: ")" for "(", "]" for "[", "}" for "{".
std::optional<char32_t> bracket_closer(char32_t c);
// The opener of a closing bracket.
std::optional<char32_t> bracket_opener(char32_t c);

// An ASCII quote of the language's set, except "'" where it may start a lifetime.
bool is_pairing_quote(const syntax::Language& language, char32_t c);

// What typing `c` pairs with: a bracket's closer, a pairing quote itself, or nothing.
std::optional<char32_t> closer_for(const syntax::Language& language, char32_t c);

// A pair may be inserted before the end of a line, white space, or one of ) , . : ; = > ] }.
bool may_pair_before(std::optional<char32_t> next);

// Whether the text before the caret ends inside a string of `quote`, starting from
// `inside` at the line's start; escapes are honoured.
bool ends_inside_string(std::string_view before, char32_t quote, bool inside);

// The markup dialect of a file, which decides whether ">" closes tags.
enum class MarkupKind { Html, Xml, Jsx };

// From the extension, ASCII case-insensitive: htm/html, xml/svg, jsx/tsx; else none.
std::optional<MarkupKind> markup_kind(const std::optional<std::filesystem::path>& path);

// Elements that never get a closing tag (none in XML; capitalised JSX components neither).
bool is_void_element(MarkupKind kind, std::string_view name);

// For a text that starts with "<" and runs to the caret: the closing tag to insert when
// ">" is typed there, or none when the text is no open tag that wants one.
std::optional<std::string> open_tag_at(std::string_view text, MarkupKind kind);

// Lines at least this long are tokenized in parts, from resume points inside them.
inline constexpr std::size_t kLongLineBytes = 16 * 1024;

// A frame makes the states of at most this many lines past those known; further on, it
// colours its lines from a guess while a scan off the UI thread makes the real ones.
inline constexpr std::size_t kNearLines = 4096;
// A guess starts in the normal state this many lines above the first line it is for.
inline constexpr std::size_t kGuessLines = 1000;

// Where a scan of the states that replace a guess starts: a line whose state is known.
struct StateScan {
  std::uint64_t generation = 0;
  std::size_t line = 0;
  syntax::LineState state;
};

// The states at the start of each line after `from` down to the buffer's end (one past
// its last line), for a line `from` that starts in `start`. Any thread.
std::vector<syntax::LineState> scan_states(const text::Buffer& buffer,
                                           const syntax::Language& language, std::size_t from,
                                           syntax::LineState start);

// The tokenizer state at the start of each line for a prefix of the lines; entry i is
// the state at the start of line i. Filled lazily in line order, cut back after edits.
// A language whose lines all start in the normal state keeps no entries.
// A frame far past the prefix gets a guess for the lines it shows instead (`shown`), and
// the real states come from a scan that `adopt` takes; the guess is dropped once they
// are known.
// A long line also keeps the resume points found in it so far, so that a part of it is
// tokenized from the nearest one before that part instead of from the line's start;
// an edit inside it keeps the points before the edit.
class LineStates {
 public:
  // Makes the states of every line up to `line` (and the one after the last) readable.
  void ensure(const text::Buffer& buffer, const syntax::Language& language, std::size_t line);
  // Makes the states of lines [first, last] readable for a frame: the real ones when
  // they are known or near, else a guess. True when they are the real ones.
  bool shown(const text::Buffer& buffer, const syntax::Language& language, std::size_t first,
             std::size_t last);
  // True when the states of `line` are known or near enough to be made at once.
  bool near(const syntax::Language& language, std::size_t line) const;
  // The scan that a standing guess waits for, noted as started; none without a guess.
  std::optional<StateScan> start_scan();
  // Takes what the scan started as `scan` found (`scan_states`), as far as no edit has
  // changed the lines it read since; true when it made more states known.
  bool adopt(const StateScan& scan, std::vector<syntax::LineState> states);
  // Keeps at most `entries` states, and the resume points of lines before the last kept.
  void cut_to(std::size_t entries);
  // Before bytes [start, end) of `line` are replaced by `inserted` bytes: the next cut
  // keeps that line's resume points before `start`.
  void note_edit(std::size_t line, std::size_t start, std::size_t end, std::size_t inserted);
  void clear();
  // The number of states known (none for a language that carries no state).
  std::size_t size() const { return states_.size(); }
  // The state at the start of `line`, which `ensure` or `shown` must have covered.
  const syntax::LineState& at(std::size_t line) const;
  // The spans of `line` (covered by `ensure`) that end after `from` and start before
  // `to` (a short line gives all its spans, tokenized whole); a long one is tokenized
  // from a resume point before `from`.
  std::vector<syntax::HighlightSpan> spans(const text::Buffer& buffer,
                                           const syntax::Language& language, std::size_t line,
                                           std::size_t from, std::size_t to);
  // The kind of the last span of `line` (covered by `ensure`) cut at `column`, as if the
  // line ended there; none when the cut line is empty. A long line is tokenized from a
  // resume point before the cut.
  std::optional<syntax::TokenKind> last_kind_before(const text::Buffer& buffer,
                                                    const syntax::Language& language,
                                                    std::size_t line, std::size_t column);

 private:
  // The resume points of one long line, valid below `valid_to`.
  struct LongLine {
    std::size_t length = 0;
    std::size_t valid_to = 0;
    std::vector<std::size_t> resume;
    std::optional<syntax::LineState> end;
    // Found from a guessed start state.
    bool guessed = false;
  };
  struct Edit {
    std::size_t line, start, end, inserted;
  };
  // States of lines [first, first + states.size()) guessed from the normal state.
  struct Guess {
    std::size_t first = 0;
    std::vector<syntax::LineState> states;
    std::size_t end() const { return first + states.size(); }
  };

  // Starts over when the language is not the one the states were made for.
  void use(const syntax::Language& language);
  void guess(const text::Buffer& buffer, const syntax::Language& language, std::size_t first,
             std::size_t last);
  LongLine& long_line(std::size_t line, std::size_t length);
  // Scans a long line from its last valid resume point to at least `until`.
  syntax::PartScan scan_long(const syntax::Language& language, std::string_view text,
                             std::size_t line, std::size_t from, std::size_t until,
                             std::size_t keep_from);

  const syntax::Language* language_ = nullptr;
  bool carries_state_ = false;
  std::vector<syntax::LineState> states_;
  Guess guess_;
  // The scan under way and how many of the states it started from no edit has changed.
  std::uint64_t scan_generation_ = 0;
  std::size_t scan_kept_ = 0;
  std::map<std::size_t, LongLine> long_lines_;
  std::optional<Edit> edit_;
};

// A file's text with its language and its state cache: what the code tests read.
struct CodeText {
  const text::Buffer& buffer;
  const syntax::Language& language;
  LineStates& states;

  // The spans of one line that end after `from` and start before `to`, tokenized from
  // its cached start state.
  std::vector<syntax::HighlightSpan> spans(std::size_t line, std::size_t from,
                                           std::size_t to) const;
  // True when a caret at the position stands inside a comment (strictly inside a
  // comment span, or at the end of a line comment).
  bool in_comment_at(text::BufferPos pos) const;
  // False when the character at the position lies in a string or a comment.
  bool is_code_at(text::BufferPos pos) const;
  // The partner of a bracket: scans up to 1500 lines (and 256 KiB of long lines) from `from`
  // forward (columns at or after it) or backward (columns before it, right to left), counting
  // `open` and `close` outside strings and comments from `depth` until it reaches 0.
  std::optional<text::BufferPos> find_matching_bracket(text::BufferPos from, bool forward,
                                                       char open, char close, int depth) const;
};

// The bracket beside the cursor and its partner.
struct BracketPair {
  text::BufferPos bracket;
  text::BufferPos partner;
  bool operator==(const BracketPair&) const = default;
};

// The pair of the bracket at the cursor, else of the one before it.
std::optional<BracketPair> bracket_pair_at(const CodeText& text, text::BufferPos cursor);

}  // namespace editor::pairs
