/*
 * Works out the closing character or tag that belongs to an opening one, finds the partner of a
 * bracket, and keeps the tokenizer states that tell code from strings and comments. LineStates
 * holds exact states from the top of the buffer down, a guessed stretch further below, and resume
 * points inside long lines. After an edit, note_edit comes before cut_to, which drops what the
 * edit made stale. For far lines, shown guesses, start_scan hands out a starting point,
 * scan_states computes from it and adopt merges the result. CodeText brings the exact states up to
 * date before it reads spans, and the bracket search runs on it.
 */
#include "editor/pairs.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "text/unicode.h"
#include "text/utf8.h"

namespace editor::pairs {

using text::BufferPos;

namespace {

// Brackets are searched at most this many lines away from where the search starts.
constexpr std::size_t kBracketSearchLines = 1500;
// On long lines a search reads windows of this many bytes, and at most so many bytes
// of them in all.
constexpr std::size_t kBracketSearchBytes = 256 * 1024;
// Sixteen full windows use up the byte budget of one search.
constexpr std::size_t kBracketWindowBytes = 16 * 1024;

constexpr std::array<std::string_view, 14> kVoidElements = {
    "area",  "base", "br",   "col",   "embed",  "hr",    "img",
    "input", "link", "meta", "param", "source", "track", "wbr"};

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

bool is_alphanumeric(char32_t c) {
  return text::is_alphabetic(c) || text::is_numeric(c);
}

bool is_tag_name_char(char32_t c) {
  return is_alphanumeric(c) || c == U'-' || c == U'.' || c == U':' || c == U'_';
}

bool in_string_or_comment(syntax::TokenKind kind) {
  return kind == syntax::TokenKind::String || kind == syntax::TokenKind::Comment;
}

// Whether byte `column` lies in a string or comment span; spans are sorted.
bool masked(const std::vector<syntax::HighlightSpan>& spans, std::size_t column) {
  // Finds the first span that ends after the column; it covers the column only if it also starts
  // at or before it, since there may be gaps between spans.
  auto it =
      std::upper_bound(spans.begin(), spans.end(), column,
                       [](std::size_t c, const syntax::HighlightSpan& s) { return c < s.end; });
  return it != spans.end() && it->start <= column && in_string_or_comment(it->kind);
}

// The attributes after a tag name leave the tag open: no other tag begins, no ">"
// closes it, quotes and JSX braces are balanced.
bool attributes_leave_tag_open(std::string_view rest) {
  // The quote character that is open, or 0 outside quotes; inside quotes only a backslash or the
  // same quote matters, so a ">" in an attribute value does not close the tag.
  char quote = 0;
  bool escaped = false;
  int depth = 0;
  for (char c : rest) {
    if (quote != 0) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == quote) {
        quote = 0;
      }
      continue;
    }
    if (c == '"' || c == '\'' || c == '`') {
      quote = c;
    } else if (c == '<') {
      // This holds inside braces too, so an element nested in a JSX attribute ends the attempt.
      return false;
    } else if (c == '>' && depth == 0) {
      // Inside braces a ">" is part of an expression, as in onClick={() => go()}, and is skipped.
      return false;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      if (depth == 0) return false;
      --depth;
    }
  }
  return quote == 0 && depth == 0;
}

// Steps back by whole code points, so white space of several bytes is removed as a unit.
std::string_view trim_end_white_space(std::string_view text) {
  while (!text.empty()) {
    auto d = text::decode_before(text, text.size());
    if (!text::is_white_space(d.code_point)) break;
    text.remove_suffix(d.length);
  }
  return text;
}

}  // namespace

std::optional<char32_t> bracket_closer(char32_t c) {
  switch (c) {
    case U'(':
      return U')';
    case U'[':
      return U']';
    case U'{':
      return U'}';
    default:
      return std::nullopt;
  }
}

std::optional<char32_t> bracket_opener(char32_t c) {
  switch (c) {
    case U')':
      return U'(';
    case U']':
      return U'[';
    case U'}':
      return U'{';
    default:
      return std::nullopt;
  }
}

// A single quote does not pair in languages with the lifetimes flag, even if their quote list
// holds it, because there it also starts a lifetime such as 'a.
bool is_pairing_quote(const syntax::Language& language, char32_t c) {
  if (c > 127) return false;
  if (c == U'\'' && language.lifetimes_and_macros) return false;
  return language.quotes.find(static_cast<char>(c)) != std::string_view::npos;
}

std::optional<char32_t> closer_for(const syntax::Language& language, char32_t c) {
  if (auto closer = bracket_closer(c)) return closer;
  if (is_pairing_quote(language, c)) return c;
  return std::nullopt;
}

// Pairing is allowed at the end of the text, before white space and before closing punctuation; in
// front of a word, a closer would land between the opener and the text it was meant for.
bool may_pair_before(std::optional<char32_t> next) {
  if (!next) return true;
  if (text::is_white_space(*next)) return true;
  return std::u32string_view(U"),.:;=>]}").find(*next) != std::u32string_view::npos;
}

// Carries the inside flag over the bytes of before, flipping it at each unescaped quote. For the
// text "a\"b with a double quote as quote and inside false, the first quote sets the flag, the
// escaped one is skipped, and the result is true.
bool ends_inside_string(std::string_view before, char32_t quote, bool inside) {
  bool escaped = false;
  for (char c : before) {
    if (escaped) {
      escaped = false;
    } else if (c == '\\') {
      escaped = true;
    } else if (static_cast<unsigned char>(c) == quote) {
      inside = !inside;
    }
  }
  return inside;
}

std::optional<MarkupKind> markup_kind(const std::optional<std::filesystem::path>& path) {
  if (!path) return std::nullopt;
  std::string ext = path->extension().string();
  // An extension includes its dot, so fewer than two bytes means there is none or just the dot.
  if (ext.size() < 2 || !text::is_valid_utf8(ext)) return std::nullopt;
  std::string_view e = std::string_view(ext).substr(1);
  if (ascii_iequals(e, "htm") || ascii_iequals(e, "html")) return MarkupKind::Html;
  if (ascii_iequals(e, "xml") || ascii_iequals(e, "svg")) return MarkupKind::Xml;
  if (ascii_iequals(e, "jsx") || ascii_iequals(e, "tsx")) return MarkupKind::Jsx;
  return std::nullopt;
}

bool is_void_element(MarkupKind kind, std::string_view name) {
  if (kind == MarkupKind::Xml) return false;
  // A JSX name with a capital letter is a component and can have children: Link needs a closing
  // tag while link does not.
  if (kind == MarkupKind::Jsx &&
      std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
    return false;
  return std::any_of(kVoidElements.begin(), kVoidElements.end(),
                     [&](std::string_view v) { return ascii_iequals(v, name); });
}

// Byte 0 is taken to be the "<" and is not examined, so text must not be empty. For <div class="a"
// the name is div, the rest leaves the tag open and the result is </div>. A closing tag such as
// </div yields none, because its name is empty.
std::optional<std::string> open_tag_at(std::string_view text, MarkupKind kind) {
  if (text == "<") {
    if (kind == MarkupKind::Jsx) return std::string("</>");
    return std::nullopt;
  }
  std::size_t end = 1;
  while (end < text.size()) {
    auto d = text::decode_at(text, end);
    if (!is_tag_name_char(d.code_point)) break;
    end += d.length;
  }
  std::string_view name = text.substr(1, end - 1);
  if (name.empty() || !text::is_alphabetic(text::decode_at(name, 0).code_point))
    return std::nullopt;
  std::string_view rest = text.substr(end);
  if (!rest.empty()) {
    char32_t after = text::decode_at(rest, 0).code_point;
    // A name must be followed by white space or a slash; anything else, such as the "<" in a<b<c,
    // means this is not a tag.
    if (after != U'/' && !text::is_white_space(after)) return std::nullopt;
  }
  if (!attributes_leave_tag_open(rest)) return std::nullopt;
  std::string_view trimmed = trim_end_white_space(rest);
  // A trailing slash, as in <item /, makes the element self-closing, so it gets no closing tag.
  // White space after the slash was trimmed first so that it does not hide it.
  if (!trimmed.empty() && trimmed.back() == '/') return std::nullopt;
  if (is_void_element(kind, name)) return std::nullopt;
  return "</" + std::string(name) + ">";
}

namespace {

// Resume points are kept about this far apart.
constexpr std::size_t kResumeSpacing = 4096;

bool is_long(std::string_view text) {
  return text.size() >= kLongLineBytes;
}

}  // namespace

// Entry k is the state after line from + k, which is the start state of line from + k + 1. It uses
// only its arguments, and adopt expects this layout when from and start come from a StateScan.
std::vector<syntax::LineState> scan_states(const text::Buffer& buffer,
                                           const syntax::Language& language, std::size_t from,
                                           syntax::LineState start) {
  std::vector<syntax::LineState> out;
  if (from >= buffer.line_count()) return out;
  out.reserve(buffer.line_count() - from);
  syntax::LineState state = start;
  for (text::LineCursor c(buffer, from); !c.at_end(); c.next()) {
    state = syntax::end_state(language, c.line(), state);
    out.push_back(state);
  }
  return out;
}

// Languages are compared by address; a change throws away every state, because states of one
// tokenizer mean nothing to another.
void LineStates::use(const syntax::Language& language) {
  if (language_ == &language) return;
  clear();
  language_ = &language;
  carries_state_ = syntax::carries_state(language);
}

// Grows states_ until it holds the start state of line. Entry i is the state at the start of line
// i, so a buffer of n lines has at most n + 1 entries, the last being the state after the final
// line. Does nothing for a language whose lines do not affect each other.
void LineStates::ensure(const text::Buffer& buffer, const syntax::Language& language,
                        std::size_t line) {
  use(language);
  if (!carries_state_) return;
  if (states_.empty()) states_.push_back(syntax::LineState::normal());
  const std::size_t limit = std::min(line, buffer.line_count());
  if (states_.size() > limit) return;
  // Begins at the last line whose start state is known; that line's end state is the next entry.
  for (text::LineCursor c(buffer, states_.size() - 1); states_.size() <= limit; c.next()) {
    const std::string_view text = c.line();
    if (!is_long(text)) {
      states_.push_back(syntax::end_state(language, text, states_.back()));
      continue;
    }
    LongLine& l = long_line(c.index(), text.size());
    // The end state is cached with the long line, so after a cut further up only lines without a
    // cached end are scanned again.
    if (!l.end)
      l.end = scan_long(language, text, c.index(), text.size(), text.size(), text.size()).state;
    states_.push_back(*l.end);
  }
}

bool LineStates::near(const syntax::Language& language, std::size_t line) const {
  if (!syntax::carries_state(language)) return true;
  // States kept for another language count as none known, as use would discard them.
  const std::size_t known = language_ == &language ? states_.size() : 0;
  return line < known + kNearLines;
}

// True means the states of the lines up to last are exact, or that the language needs none; false
// means they may be guesses, which a scan can later replace.
bool LineStates::shown(const text::Buffer& buffer, const syntax::Language& language,
                       std::size_t first, std::size_t last) {
  use(language);
  if (near(language, last)) {
    ensure(buffer, language, last);
    return true;
  }
  guess(buffer, language, first, last);
  return false;
}

void LineStates::guess(const text::Buffer& buffer, const syntax::Language& language,
                       std::size_t first, std::size_t last) {
  std::size_t line = 0;
  syntax::LineState state;
  // A view that starts within the guessed stretch or right at its end extends it instead of
  // starting over, so lines already guessed keep their state while scrolling down.
  if (!guess_.states.empty() && guess_.first <= first && first <= guess_.end()) {
    if (last < guess_.end()) return;
    // The last guessed state belongs to the start of line end() - 1, so that line is tokenized
    // once more to get the state after it.
    line = guess_.end() - 1;
    state = guess_.states.back();
  } else {
    guess_ = Guess{first, {}};
    line = first > kGuessLines ? first - kGuessLines : 0;
    // When the run-up would begin among lines with exact states, the last exact one is the better
    // start, and lines before it need no guess.
    if (line < states_.size()) {
      line = states_.size() - 1;
      state = states_.back();
      guess_.first = std::max(first, line);
    }
  }
  for (text::LineCursor c(buffer, line); !c.at_end(); c.next()) {
    // Lines of the run-up before guess_.first only feed the state and are not stored.
    if (c.index() >= guess_.end()) guess_.states.push_back(state);
    if (c.index() >= last) break;
    // A long line is not worth a frame's time for a guess: the next one starts normal.
    state = is_long(c.line()) ? syntax::LineState::normal()
                              : syntax::end_state(language, c.line(), state);
  }
}

// None when nothing is guessed, since then no shown line waits for a scan. The new generation
// number makes adopt reject the result of an earlier scan, and scan_kept_ starts without a limit
// for cut_to to lower while this one runs.
std::optional<StateScan> LineStates::start_scan() {
  if (guess_.states.empty()) return std::nullopt;
  if (states_.empty()) states_.push_back(syntax::LineState::normal());
  scan_kept_ = std::numeric_limits<std::size_t>::max();
  return StateScan{++scan_generation_, states_.size() - 1, states_.back()};
}

bool LineStates::adopt(const StateScan& scan, std::vector<syntax::LineState> states) {
  if (scan.generation != scan_generation_ || !carries_state_ || states_.size() <= scan.line)
    return false;
  // states[k] is the state at the start of line scan.line + 1 + k.
  const std::size_t end = std::min(scan_kept_, scan.line + 1 + states.size());
  if (end <= states_.size()) return false;
  states_.insert(states_.end(),
                 states.begin() + static_cast<std::ptrdiff_t>(states_.size() - scan.line - 1),
                 states.begin() + static_cast<std::ptrdiff_t>(end - scan.line - 1));
  // Once the exact states reach past the guess, it has no further use.
  if (guess_.end() <= states_.size()) guess_ = {};
  return true;
}

// Prefers an exact state, then a guess, then the normal state. The reference can point into a
// vector, so it must not be held across a call that grows or cuts the states.
const syntax::LineState& LineStates::at(std::size_t line) const {
  static const syntax::LineState normal;
  if (line < states_.size()) return states_[line];
  if (line >= guess_.first && line < guess_.end()) return guess_.states[line - guess_.first];
  return normal;
}

// Keeps the first entries start states. The last one kept belongs to line entries - 1, whose start
// is still right while its end is not, so long-line data is dropped from that line on.
void LineStates::cut_to(std::size_t entries) {
  if (states_.size() > entries) states_.resize(entries);
  scan_kept_ = std::min(scan_kept_, entries);
  if (guess_.end() > entries) guess_ = {};
  // Taken out so that one note serves one cut; a later cut without its own note must not reuse
  // these columns.
  std::optional<Edit> edit = std::exchange(edit_, std::nullopt);
  std::size_t keep = entries == 0 ? 0 : entries - 1;
  for (auto it = long_lines_.lower_bound(keep); it != long_lines_.end();) {
    if (edit && it->first == edit->line && edit->line == keep && it->second.length >= edit->end) {
      LongLine& l = it->second;
      // Resume points up to the edit's start depend only on bytes before it and survive. Replacing
      // bytes 9000 to 9005 of a 50000 byte line by 2 bytes keeps points up to 9000 and sets the
      // length to 49997, which long_line then compares with the real one.
      std::erase_if(l.resume, [&](std::size_t p) { return p > edit->start; });
      l.valid_to = std::min(l.valid_to, edit->start);
      l.length = l.length - (edit->end - edit->start) + edit->inserted;
      l.end.reset();
      ++it;
    } else {
      it = long_lines_.erase(it);
    }
  }
}

// Must be called before the cut_to of the same edit; start and end are byte columns before the
// edit, and inserted is the count of bytes put in their place.
void LineStates::note_edit(std::size_t line, std::size_t start, std::size_t end,
                           std::size_t inserted) {
  edit_ = Edit{line, start, end, inserted};
}

void LineStates::clear() {
  language_ = nullptr;
  carries_state_ = false;
  states_.clear();
  guess_ = {};
  // Counted up rather than reset, so a scan started before the clear cannot match a later
  // generation.
  ++scan_generation_;
  scan_kept_ = 0;
  long_lines_.clear();
  edit_.reset();
}

LineStates::LongLine& LineStates::long_line(std::size_t line, std::size_t length) {
  LongLine& l = long_lines_[line];
  // Without an exact start state for the line, points found in it rest on a guess.
  const bool guessed = carries_state_ && line >= states_.size();
  // A length that does not match means an edit nobody noted; points found from a guessed
  // start may not hold from the real one: start over.
  if (l.length != length || (l.guessed && !guessed)) {
    l = LongLine{};
    l.length = length;
  }
  l.guessed = guessed;
  return l;
}

// Tokenizes part of a long line from the nearest usable resume point instead of from its start.
// The scan runs towards until and collects spans from keep_from on; it also extends the line's
// resume points, and stores the end state when it reaches the end of the text.
syntax::PartScan LineStates::scan_long(const syntax::Language& language, std::string_view text,
                                       std::size_t line, std::size_t from, std::size_t until,
                                       std::size_t keep_from) {
  LongLine& l = long_line(line, text.size());
  // Start at the last point before `from` (all points below `valid_to` are known);
  // the scan adds the points it finds past the last one known.
  auto after = std::upper_bound(l.resume.begin(), l.resume.end(), std::min(from, l.valid_to));
  std::size_t start = after == l.resume.begin() ? 0 : *std::prev(after);
  // Known points lie up to here; passing it on keeps a scan that starts earlier from adding them
  // twice, which would break the sorted order that upper_bound needs.
  std::size_t last = l.resume.empty() ? start : std::max(start, l.resume.back());
  syntax::PartRequest request{start, until, keep_from, &l.resume, kResumeSpacing, last};
  syntax::PartScan scan = syntax::scan_part(language, text, at(line), request);
  l.valid_to = std::max(l.valid_to, scan.end);
  if (scan.end >= text.size()) l.end = scan.state;
  return scan;
}

// A short line is tokenized whole and may return spans outside from and to; a long one is read
// only around the range. The start state is whatever at gives, so it is exact only after ensure
// has reached the line.
std::vector<syntax::HighlightSpan> LineStates::spans(const text::Buffer& buffer,
                                                     const syntax::Language& language,
                                                     std::size_t line, std::size_t from,
                                                     std::size_t to) {
  auto text = buffer.line(line).value_or(std::string_view());
  if (!is_long(text)) return syntax::highlight_line(language, text, at(line)).spans;
  return scan_long(language, text, line, from, to, from).spans;
}

// Tokenizes only the bytes before the column, so what follows cannot change the answer; a string
// still open at the cut counts as a string. None at column 0 or when there are no spans.
std::optional<syntax::TokenKind> LineStates::last_kind_before(const text::Buffer& buffer,
                                                              const syntax::Language& language,
                                                              std::size_t line,
                                                              std::size_t column) {
  auto text = buffer.line(line).value_or(std::string_view());
  std::string_view cut = text.substr(0, std::min(column, text.size()));
  if (cut.empty()) return std::nullopt;
  std::vector<syntax::HighlightSpan> spans;
  if (!is_long(text)) {
    spans = syntax::highlight_line(language, cut, at(line)).spans;
  } else {
    // Scanning the whole line up to the cut finds the resume points before it; they hold
    // for the cut line too, since only bytes after them differ.
    scan_long(language, text, line, cut.size(), cut.size(), cut.size());
    const LongLine& l = long_lines_.at(line);
    // Searching for size - 1 leaves at least one byte to scan, even when a resume point lies
    // exactly at the cut.
    auto after = std::upper_bound(l.resume.begin(), l.resume.end(), cut.size() - 1);
    std::size_t from = after == l.resume.begin() ? 0 : *std::prev(after);
    // No list is passed for new points, so this scan of the cut text leaves the line's cache
    // untouched.
    syntax::PartRequest request{from, cut.size(), cut.size() - 1, nullptr, kResumeSpacing, from};
    spans = syntax::scan_part(language, cut, at(line), request).spans;
  }
  if (spans.empty()) return std::nullopt;
  return spans.back().kind;
}

std::vector<syntax::HighlightSpan> CodeText::spans(std::size_t line, std::size_t from,
                                                   std::size_t to) const {
  states.ensure(buffer, language, line);
  return states.spans(buffer, language, line, from, to);
}

// A cursor right before a comment is outside it. In "x // hi" the comment covers 2 to 7: column 2
// is outside, column 3 inside, and column 7 still inside, because text typed at the end of a line
// comment joins it. The position after a closed block comment is outside.
bool CodeText::in_comment_at(BufferPos pos) const {
  auto text = buffer.line(pos.line).value_or(std::string_view());
  // One byte to the left is included so that a comment ending at the cursor is among the spans.
  std::size_t from = pos.column > 0 ? pos.column - 1 : 0;
  for (const auto& span : spans(pos.line, from, pos.column + 1)) {
    if (span.kind != syntax::TokenKind::Comment || span.start >= pos.column) continue;
    if (pos.column < span.end) return true;
    if (language.line_comment && span.end == text.size() &&
        text.substr(span.start).starts_with(*language.line_comment))
      return true;
  }
  return false;
}

bool CodeText::is_code_at(BufferPos pos) const {
  return !masked(spans(pos.line, pos.column, pos.column + 1), pos.column);
}

// Counts nesting from depth and returns the bracket that brings it to 0. Forward, the search reads
// from.column first; backward, from.column is exclusive. In "(a(b))" from column 0 with depth 0
// the count goes 1, 2, 1, 0 and ends at column 5. A caller starting between the brackets passes
// depth 1. from.line must be a line of the buffer, since the loop stops only on reaching end_line.
std::optional<BufferPos> CodeText::find_matching_bracket(BufferPos from, bool forward, char open,
                                                         char close, int depth) const {
  std::size_t last = buffer.line_count() - 1;
  std::size_t first_line = from.line;
  std::size_t end_line =
      forward ? std::min(first_line + kBracketSearchLines, last)
              : (first_line > kBracketSearchLines ? first_line - kBracketSearchLines : 0);
  // A backward search visits earlier lines only, whose states are known once those up to its first
  // line are.
  states.ensure(buffer, language, forward ? end_line : first_line);
  char deeper = forward ? open : close;
  char shallower = forward ? close : open;
  std::size_t budget = kBracketSearchBytes;
  for (std::size_t line = first_line;; line += forward ? 1 : -1) {
    auto text = buffer.line(line).value_or(std::string_view());
    std::size_t col =
        line == first_line ? std::min(from.column, text.size()) : (forward ? 0 : text.size());
    // Long lines are tokenized a window at a time, in the direction of the search.
    while (forward ? col < text.size() : col > 0) {
      std::size_t rest = forward ? text.size() - col : col;
      std::size_t window = rest;
      if (text.size() >= kLongLineBytes) {
        // Short lines are read whole and cost no budget; once long lines have used it up, the
        // search gives up with none.
        window = std::min({kBracketWindowBytes, budget, rest});
        if (window == 0) return std::nullopt;
        budget -= window;
      }
      std::size_t a = forward ? col : col - window;
      std::size_t b = forward ? col + window : col;
      auto window_spans = states.spans(buffer, language, line, a, b);
      auto visit = [&](std::size_t column) -> bool {
        char c = text[column];
        if ((c != deeper && c != shallower) || masked(window_spans, column)) return false;
        depth += c == deeper ? 1 : -1;
        return depth == 0;
      };
      if (forward) {
        for (; col < b; ++col)
          if (visit(col)) return BufferPos{line, col};
      } else {
        for (; col > a; --col)
          if (visit(col - 1)) return BufferPos{line, col - 1};
      }
    }
    if (line == end_line) return std::nullopt;
  }
}

namespace {

// Starts at depth 0 on the bracket itself, so that bracket brings the count to 1. The backward
// search gets the column after it for the same reason. The ASCII test makes the casts to char
// lossless.
std::optional<BracketPair> pair_of(const CodeText& text, BufferPos at, char32_t c) {
  if (c > 127 || !text.is_code_at(at)) return std::nullopt;
  std::optional<BufferPos> partner;
  if (auto closer = bracket_closer(c)) {
    partner =
        text.find_matching_bracket(at, true, static_cast<char>(c), static_cast<char>(*closer), 0);
  } else if (auto opener = bracket_opener(c)) {
    partner = text.find_matching_bracket({at.line, at.column + 1}, false,
                                         static_cast<char>(*opener), static_cast<char>(c), 0);
  }
  if (!partner) return std::nullopt;
  return BracketPair{at, *partner};
}

}  // namespace

// The character at the cursor wins over the one before it: in "()" with the cursor at 1 the pair
// starts from the ")". At the end of "f(x)" only the character before is left, giving columns 3
// and 1. An empty line has neither.
std::optional<BracketPair> bracket_pair_at(const CodeText& text, BufferPos cursor) {
  auto line = text.buffer.line(cursor.line).value_or(std::string_view());
  bool at_end = cursor.column >= line.size();
  bool at_start = cursor.column == 0;
  if (at_start && at_end) return std::nullopt;
  if (!at_end) {
    if (auto pair = pair_of(text, cursor, text::decode_at(line, cursor.column).code_point))
      return pair;
  }
  if (at_start) return std::nullopt;
  auto before = text::decode_before(line, cursor.column);
  return pair_of(text, {cursor.line, cursor.column - before.length}, before.code_point);
}

}  // namespace editor::pairs
