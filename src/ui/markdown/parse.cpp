/*
 * Parses markdown in two layers. BlockParser consumes lines and builds blocks, handing the
 * stripped lines inside quotes and list items to a new BlockParser one level deeper; the text of
 * headings and paragraphs goes to InlineParser, which scans code points into spans and recurses
 * for links and emphasis. Both stop opening nested constructs at kMaxNesting, which bounds the
 * recursion, and leave the markers as text. GrowingParse sits on top for text that grows at its
 * end: it keeps the blocks that can no longer change and parses only the rest.
 */
#include "ui/markdown/parse.h"

#include <algorithm>
#include <array>
#include <limits>
#include <tuple>
#include <utility>

#include "text/unicode.h"

namespace ui::markdown {
namespace {

// Stands for "no position" and for "no limit". Being the largest value, it also makes `s >=
// fail_from_[kind]` false until a search has failed.
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

bool is_white(char32_t c) {
  return text::is_white_space(c);
}

bool is_alphanumeric(char32_t c) {
  return text::is_alphabetic(c) || text::is_numeric(c);
}

bool is_ascii_punctuation(char32_t c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}

std::string to_utf8(std::u32string_view chars) {
  std::string out;
  out.reserve(chars.size());
  for (char32_t c : chars) text::append_utf8(out, c);
  return out;
}

// Inline scanning works on code points, so looking at the character before or after a marker is a
// plain index even in non-ASCII text.
std::u32string to_chars(std::string_view text) {
  std::u32string chars;
  chars.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto d = text::decode_at(text, i);
    chars += d.code_point;
    i += d.length;
  }
  return chars;
}

// `text` without up to `max_chars` leading white-space characters.
std::string_view drop_leading_white(std::string_view text, std::size_t max_chars) {
  // `at` counts bytes while `n` counts characters, as a white-space character may take several
  // bytes.
  std::size_t at = 0;
  for (std::size_t n = 0; n < max_chars && at < text.size(); ++n) {
    const auto d = text::decode_at(text, at);
    if (!is_white(d.code_point)) break;
    at += d.length;
  }
  return text.substr(at);
}

std::string_view trim_start(std::string_view text) {
  return drop_leading_white(text, kNone);
}

std::string_view trim_end(std::string_view text) {
  while (!text.empty()) {
    const auto d = text::decode_before(text, text.size());
    if (!is_white(d.code_point)) break;
    text.remove_suffix(d.length);
  }
  return text;
}

std::string_view trim(std::string_view text) {
  return trim_end(trim_start(text));
}

std::string_view first_word(std::string_view text) {
  text = trim_start(text);
  std::size_t at = 0;
  while (at < text.size()) {
    const auto d = text::decode_at(text, at);
    if (is_white(d.code_point)) break;
    at += d.length;
  }
  return text.substr(0, at);
}

std::size_t leading_run(std::string_view text, char c) {
  const std::size_t end = text.find_first_not_of(c);
  return end == std::string_view::npos ? text.size() : end;
}

// True when `t`, without its white space, is at least three of one of "*", "-", "_".
bool is_rule(std::string_view t) {
  // `t` must not be empty; step() has dealt with blank lines before it asks.
  const char mark = t.front();
  if (mark != '*' && mark != '-' && mark != '_') return false;
  std::size_t count = 0;
  for (std::size_t at = 0; at < t.size();) {
    const auto d = text::decode_at(t, at);
    at += d.length;
    if (is_white(d.code_point)) continue;
    if (d.code_point != static_cast<char32_t>(mark)) return false;
    ++count;
  }
  return count >= 3;
}

// The level of an ATX heading line (leading white space removed), or 0.
std::size_t heading_level(std::string_view t) {
  const std::size_t hashes = leading_run(t, '#');
  // The space after the hashes is required, so "#tag" and a bare "#" stay paragraph text, as do
  // seven hashes.
  if (hashes < 1 || hashes > 6 || t.size() <= hashes || t[hashes] != ' ') return 0;
  return hashes;
}

// ---------------------------------------------------------------------------------------
// Inline spans.

// The emphasis marker kinds, each with its own record of a failed closer search.
enum MarkerKind { kStar, kStarStar, kUnder, kUnderUnder, kTildeTilde, kMarkerKinds };

MarkerKind marker_kind(char32_t m, bool twice) {
  if (m == '*') return twice ? kStarStar : kStar;
  if (m == '_') return twice ? kUnderUnder : kUnder;
  return kTildeTilde;
}

// Scans one run of characters into spans. Lookups that could rescan the rest of the
// text for every marker (link brackets, closing parentheses, backtick runs, emphasis
// closers) are answered from tables built once or from earlier failures, so a scan
// stays linear in the length of its characters.
class InlineParser {
 public:
  InlineParser(std::u32string_view chars, int depth) : c_(chars), depth_(depth) {
    // Zero, the member's default, would make every closer search count as already failed.
    fail_from_.fill(kNone);
  }

  // Good for one call, as the result is moved out. The tables must exist before the first step,
  // and the last flush saves plain text still pending.
  std::vector<Span> run() {
    index_text();
    for (std::size_t i = 0; i < c_.size();) i = step(i);
    flush();
    return std::move(out_);
  }

 private:
  std::size_t size() const { return c_.size(); }

  // Builds the lookup tables in one pass forward and one backward. `partner_` pairs brackets by
  // nesting: in "[a[b]c]" the bracket at 0 gets 6 and the one at 2 gets 4. The other two tables
  // have an extra entry at the end, so a lookup just past the last character is valid.
  void index_text() {
    const std::size_t n = size();
    partner_.assign(n, kNone);
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < n; ++i) {
      if (c_[i] == '[') {
        open.push_back(i);
      } else if (c_[i] == ']' && !open.empty()) {
        partner_[open.back()] = i;
        open.pop_back();
      }
    }
    next_paren_.assign(n + 1, kNone);
    max_run_from_.assign(n + 1, 0);
    for (std::size_t i = n; i-- > 0;) {
      next_paren_[i] = c_[i] == ')' ? i : next_paren_[i + 1];
      std::size_t run = 0;
      // A run is measured only at its first backtick, so each run is walked once; its other
      // positions take the value from the right.
      if (c_[i] == '`' && (i == 0 || c_[i - 1] != '`')) {
        while (i + run < n && c_[i + run] == '`') ++run;
      }
      max_run_from_[i] = std::max(run, max_run_from_[i + 1]);
    }
  }

  // Adjacent plain characters, including markers that opened nothing, gather in `pending_` and
  // become a single text span here.
  void flush() {
    if (pending_.empty()) return;
    out_.push_back(span::Text{to_utf8(pending_)});
    pending_.clear();
  }

  void emit(Span piece) {
    // Plain text seen so far must go out first, or it would land after the new piece.
    flush();
    out_.push_back(std::move(piece));
  }

  std::vector<Span> nested(std::size_t from, std::size_t to) const {
    return InlineParser(c_.substr(from, to - from), depth_ + 1).run();
  }

  // Handles the character at `i`; returns where scanning goes on.
  std::size_t step(std::size_t i) {
    const char32_t ch = c_[i];
    if (ch == '\\') return escape(i);
    if (ch == '`') return code_span(i);
    // Escapes and code spans are handled above this test because they do not recurse, so they work
    // at any depth.
    if (depth_ < kMaxNesting) {
      if (ch == '[') return link(i);
      if (ch == '*' || ch == '_' || ch == '~') return emphasis(i);
    }
    pending_ += ch;
    return i + 1;
  }

  // The backslash disappears only before ASCII punctuation: "\*" gives "*", while "\n" typed as
  // two characters keeps both.
  std::size_t escape(std::size_t i) {
    if (i + 1 < size() && is_ascii_punctuation(c_[i + 1])) {
      pending_ += c_[i + 1];
      return i + 2;
    }
    pending_ += c_[i];
    return i + 1;
  }

  std::size_t code_span(std::size_t i) {
    std::size_t k = 0;
    while (i + k < size() && c_[i + k] == '`') ++k;
    const std::size_t from = i + k;
    const std::size_t close = find_backticks(from, k);
    if (close == kNone) {
      // With no closer the whole opening run becomes text at once; going on at its second backtick
      // would try a shorter run.
      pending_.append(k, U'`');
      return from;
    }
    std::u32string_view content = c_.substr(from, close - from);
    const bool all_white = std::all_of(content.begin(), content.end(), is_white);
    // One space on each side is dropped so that code can begin or end with a backtick: "`` `a` ``"
    // gives "`a`". Content made only of white space is left as it is.
    if (content.size() >= 2 && content.front() == ' ' && content.back() == ' ' && !all_white) {
      content = content.substr(1, content.size() - 2);
    }
    emit(span::Code{to_utf8(content)});
    return close + k;
  }

  // The first place at or after `from` where `k` backticks stand in a row. `from` is
  // always just past a run of backticks, so the place starts a run of its own.
  std::size_t find_backticks(std::size_t from, std::size_t k) const {
    // Once this passes, a long enough run lies ahead and the scan below ends in a match. Without
    // the test, every unmatched run would scan to the end of the text.
    if (max_run_from_[from] < k) return kNone;
    std::size_t run = 0;
    for (std::size_t j = from; j < size(); ++j) {
      run = c_[j] == '`' ? run + 1 : 0;
      if (run == k) return j + 1 - k;
    }
    return kNone;
  }

  std::size_t link(std::size_t i) {
    const std::size_t close = partner_[i];
    const std::size_t paren = close == kNone ? kNone : close + 1;
    // A link needs "(" right after its matching "]" and at least one more character; otherwise
    // only the "[" becomes text and scanning resumes inside the brackets.
    if (paren == kNone || paren + 1 >= size() || c_[paren] != '(') {
      pending_ += c_[i];
      return i + 1;
    }
    const std::size_t end = next_paren_[paren + 1];
    if (end == kNone) {
      pending_ += c_[i];
      return i + 1;
    }
    const std::string target = to_utf8(c_.substr(paren + 1, end - paren - 1));
    // The target runs to the first ")" and only its first word is kept, so `[a](u "t")` links to
    // "u".
    emit(span::Link{nested(i + 1, close), std::string(first_word(target))});
    return end + 1;
  }

  std::size_t emphasis(std::size_t i) {
    const char32_t m = c_[i];
    const bool twice = i + 1 < size() && c_[i + 1] == m;
    const std::size_t len = twice ? 2 : 1;
    const std::size_t s = i + len;
    // An underscore between two letters or digits opens nothing, which keeps names such as
    // "snake_case" whole.
    const bool intraword = m == '_' && i > 0 && is_alphanumeric(c_[i - 1]) && i + 1 < size() &&
                           is_alphanumeric(c_[i + 1]);
    // An opener must touch the text after it, and a single "~" never opens.
    const bool can_open = s < size() && !is_white(c_[s]) && !intraword && (m != '~' || twice);
    const std::size_t close = can_open ? find_closer(m, twice, s) : kNone;
    if (close == kNone) {
      // Both characters of a double marker become text together, so the second is not tried as a
      // single marker.
      pending_.append(len, m);
      return s;
    }
    std::vector<Span> children = nested(s, close);
    if (m == '~') {
      emit(span::Strike{std::move(children)});
    } else if (twice) {
      emit(span::Bold{std::move(children)});
    } else {
      emit(span::Italic{std::move(children)});
    }
    return close + len;
  }

  // Requires k >= 1 and k + len <= size(), which find_closer's loop bounds ensure; the reads on
  // both sides of `k` depend on it.
  bool closes_at(char32_t m, bool twice, std::size_t k) const {
    const std::size_t len = twice ? 2 : 1;
    if (c_[k] != m || (twice && c_[k + 1] != m)) return false;
    if (is_white(c_[k - 1])) return false;
    // An underscore closer may not run into a word: "_a_b_" closes at its last underscore, not the
    // middle one.
    if (m == '_' && k + len < size() && is_alphanumeric(c_[k + len])) return false;
    // A single marker skips doubled ones, so in "*a **b** c*" the italic reaches the final star
    // and the bold is parsed inside it.
    if (!twice && ((k + 1 < size() && c_[k + 1] == m) || c_[k - 1] == m)) return false;
    return true;
  }

  // The first accepted closer after `s`. A search that fails from `s` fails from every
  // later start too, so each marker kind scans to the end at most once.
  std::size_t find_closer(char32_t m, bool twice, std::size_t s) {
    const MarkerKind kind = marker_kind(m, twice);
    if (s >= fail_from_[kind]) return kNone;
    const std::size_t len = twice ? 2 : 1;
    // Starting one past `s` means the content has at least one character.
    for (std::size_t k = s + 1; k + len <= size(); ++k) {
      if (closes_at(m, twice, k)) return k;
    }
    fail_from_[kind] = s;
    return kNone;
  }

  std::u32string_view c_;
  int depth_;
  std::vector<Span> out_;
  std::u32string pending_;
  std::vector<std::size_t> partner_;
  std::vector<std::size_t> next_paren_;
  std::vector<std::size_t> max_run_from_;
  std::array<std::size_t, kMarkerKinds> fail_from_{};
};

// ---------------------------------------------------------------------------------------
// Blocks.

std::vector<Block> parse_blocks_at(std::span<const std::string_view> lines, int depth);

// Consumes lines from `at_` onwards. Lines that start no other block collect in `pending_`, and
// flush_paragraph turns them into one paragraph when a blank line, another block or the end
// arrives. Every step moves `at_` forward by at least one line, which is what ends run().
class BlockParser {
 public:
  // `cuts`, when given, gets (line, blocks so far) at every step that starts on a
  // non-blank line with no paragraph pending: the parse from that line on depends on
  // the lines from there alone.
  BlockParser(std::span<const std::string_view> lines, int depth,
              std::vector<std::pair<std::size_t, std::size_t>>* cuts = nullptr)
      : lines_(lines), depth_(depth), next_non_blank_(lines.size() + 1, lines.size()), cuts_(cuts) {
    // Filled from the back so that item() can look past a stretch of blank lines without
    // rescanning it; lines.size() means that none follows.
    for (std::size_t i = lines.size(); i-- > 0;) {
      next_non_blank_[i] = trim(lines[i]).empty() ? next_non_blank_[i + 1] : i;
    }
  }

  std::vector<Block> run() {
    while (at_ < lines_.size()) step();
    flush_paragraph(pending_, out_);
    return std::move(out_);
  }

 private:
  void step() {
    const std::string_view line = lines_[at_];
    const std::string_view t = trim_start(line);
    if (t.empty()) {
      flush_paragraph(pending_, out_);
      ++at_;
      return;
    }
    // Recorded before the step adds anything, so the count covers exactly the blocks that end
    // before this line.
    if (cuts_ && pending_.empty()) cuts_->emplace_back(at_, out_.size());
    const bool nest = depth_ < kMaxNesting;
    if ((t[0] == '`' || t[0] == '~') && leading_run(t, t[0]) >= 3) {
      start_block();
      fenced_code(line, t);
    } else if (const std::size_t level = heading_level(t)) {
      start_block();
      heading(t, level);
    } else if (is_rule(t)) {
      // Must come before the list test: "- - -" and "* * *" also begin with a list marker.
      start_block();
      out_.push_back(block::Rule{});
      ++at_;
    } else if (nest && t[0] == '>') {
      start_block();
      quote();
    } else if (const auto marker = list_marker(t); nest && marker) {
      start_block();
      list(line, *marker);
    } else {
      pending_.push_back(line);
      ++at_;
    }
  }

  // The waiting paragraph precedes the new block in the document, so it has to be added first.
  void start_block() { flush_paragraph(pending_, out_); }

  void fenced_code(std::string_view line, std::string_view t) {
    const char fence = t[0];
    const std::size_t n = leading_run(t, fence);
    const std::size_t indent = indent_width(line);
    std::string code;
    bool first = true;
    for (++at_; at_ < lines_.size(); ++at_) {
      const std::string_view body = trim(lines_[at_]);
      // The closer is a line of nothing but the same fence character, at least as many as opened
      // the block. Code fenced by four backticks can therefore contain a line of three. Without a
      // closer the code runs to the last line.
      if (!body.empty() && leading_run(body, fence) == body.size() && body.size() >= n) {
        ++at_;
        break;
      }
      // A flag rather than a test for empty code, so that a blank first line keeps its line break.
      if (!first) code += '\n';
      // Removes no more white-space characters than the fence's own indent width, so deeper
      // indentation in the code survives.
      code += drop_leading_white(lines_[at_], indent);
      first = false;
    }
    out_.push_back(block::Code{std::string(first_word(t.substr(n))), std::move(code)});
  }

  void heading(std::string_view t, std::size_t level) {
    std::string_view text = trim(t.substr(level));
    while (!text.empty() && text.back() == '#') text.remove_suffix(1);
    out_.push_back(
        block::Heading{static_cast<std::uint8_t>(level), parse_inline(to_chars(trim(text)))});
    ++at_;
  }

  void quote() {
    std::vector<std::string_view> inner;
    for (; at_ < lines_.size(); ++at_) {
      std::string_view t = trim_start(lines_[at_]);
      // Each line of a quote needs its own ">"; the first line without one ends the quote and is
      // left for step().
      if (t.empty() || t[0] != '>') break;
      t.remove_prefix(1);
      // Only one space belongs to the marker. For ">> a" the inner line is "> a", which the nested
      // parse reads as another quote.
      if (!t.empty() && t[0] == ' ') t.remove_prefix(1);
      inner.push_back(t);
    }
    out_.push_back(block::Quote{parse_blocks_at(inner, depth_ + 1)});
  }

  // The marker of the line at `at_` when it continues a list of the given kind and indent.
  std::optional<ListMarker> item_marker(bool ordered, std::size_t indent) const {
    const std::string_view line = lines_[at_];
    const auto marker = list_marker(trim_start(line));
    // The number and the bullet character are not compared, so "1." after "1." and "*" after "-"
    // continue the list.
    if (!marker || marker->ordered != ordered || indent_width(line) != indent) {
      return std::nullopt;
    }
    return marker;
  }

  void list(std::string_view first_line, const ListMarker& first) {
    const std::size_t indent = indent_width(first_line);
    block::List list;
    list.ordered = first.ordered;
    // Only the first item's number is kept; later numbers have no effect.
    list.start = first.ordered ? first.number : 1;
    while (at_ < lines_.size()) {
      const auto marker = item_marker(first.ordered, indent);
      if (!marker) break;
      list.items.push_back(item(*marker, indent));
    }
    out_.push_back(std::move(list));
  }

  // Gathers the item's lines without their indentation and parses them as a document of their own.
  // With "- a" followed by "  - b", the inner lines are "a" and "- b", so the second becomes a
  // nested list.
  std::vector<Block> item(const ListMarker& marker, std::size_t indent) {
    const std::size_t content_column = indent + marker.content_offset;
    std::vector<std::string_view> inner = {trim_start(lines_[at_]).substr(marker.content_offset)};
    for (++at_; at_ < lines_.size(); ++at_) {
      const std::string_view line = lines_[at_];
      if (trim(line).empty()) {
        const std::size_t next = next_non_blank_[at_];
        // A blank line belongs to the item only if the next non-blank line is indented deeper than
        // the marker. Otherwise `at_` stays on the blank line, which has no marker, so the list
        // ends as well.
        if (next == lines_.size() || indent_width(lines_[next]) <= indent) break;
        inner.emplace_back();
        continue;
      }
      const std::size_t width = indent_width(line);
      // A line no deeper than the marker is a sibling item or lies outside the list; list()
      // decides which.
      if (width <= indent) break;
      inner.push_back(drop_leading_white(line, std::min(width, content_column)));
    }
    return parse_blocks_at(inner, depth_ + 1);
  }

  std::span<const std::string_view> lines_;
  int depth_;
  std::vector<std::size_t> next_non_blank_;
  std::size_t at_ = 0;
  std::vector<std::string_view> pending_;
  std::vector<Block> out_;
  std::vector<std::pair<std::size_t, std::size_t>>* cuts_;
};

std::vector<Block> parse_blocks_at(std::span<const std::string_view> lines, int depth) {
  return BlockParser(lines, depth).run();
}

}  // namespace

namespace {

// The lines of `text` split at "\n" (a "\r" before it is dropped), with the byte offset
// each starts at.
void split_lines(std::string_view text, std::vector<std::string_view>& lines,
                 std::vector<std::size_t>* starts) {
  std::size_t offset = 0;
  while (offset < text.size()) {
    const std::size_t newline = text.find('\n', offset);
    // Without a newline the count is far too large, and substr cuts it to the rest of the text.
    std::string_view line = text.substr(offset, newline - offset);
    if (newline != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (starts) starts->push_back(offset);
    // A text that ends in "\n" leaves through the loop condition instead, so it gets no empty last
    // line.
    if (newline == std::string_view::npos) break;
    offset = newline + 1;
  }
}

}  // namespace

std::vector<Block> parse(std::string_view text) {
  std::vector<std::string_view> lines;
  split_lines(text, lines, nullptr);
  return parse_blocks(lines);
}

// `text` must extend the text of the previous call, and `blocks` must be the vector that call
// filled: the first `stable_blocks` entries are kept without being compared.
void GrowingParse::update(std::string_view text, std::vector<Block>& blocks) {
  // A shorter text or block list cannot be a continuation, so the state is reset and everything is
  // parsed again.
  if (stable_bytes > text.size() || stable_blocks > blocks.size()) *this = {};
  const std::string_view tail = text.substr(stable_bytes);
  std::vector<std::string_view> lines;
  std::vector<std::size_t> starts;
  split_lines(tail, lines, &starts);
  std::vector<std::pair<std::size_t, std::size_t>> cuts;
  std::vector<Block> fresh = BlockParser(lines, 0, &cuts).run();
  blocks.resize(stable_blocks);
  // Blocks before a cut are final once the cut's line is complete: what follows can
  // change neither that line nor any line before it. An unfinished line that starts
  // with a letter settles them too: at no indent and with no marker, it can only start
  // a block of its own, never continue a list, a quote or a paragraph before it.
  const std::size_t complete =
      tail.empty() || tail.back() == '\n' ? lines.size() : lines.size() - 1;
  const auto settled = [&](std::size_t line) {
    if (line < complete) return true;
    const char c = lines[line].empty() ? ' ' : lines[line][0];
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  };
  std::size_t keep_line = 0, keep_blocks = 0;
  for (auto [line, count] : cuts) {
    if (line > 0 && settled(line)) std::tie(keep_line, keep_blocks) = std::pair(line, count);
  }
  for (Block& b : fresh) blocks.push_back(std::move(b));
  if (keep_line > 0) {
    // Line starts and block counts are relative to the tail, so they are added to the old totals.
    stable_bytes += starts[keep_line];
    stable_blocks += keep_blocks;
  }
}

std::vector<Block> parse_blocks(std::span<const std::string_view> lines) {
  return parse_blocks_at(lines, 0);
}

std::vector<Span> parse_inline(std::u32string_view chars) {
  return InlineParser(chars, 0).run();
}

// Expects a line without leading white space, as the marker is looked for at its first byte. "12.
// a" gives number 12 and content offset 4.
std::optional<ListMarker> list_marker(std::string_view line) {
  if (line.size() >= 2 && (line[0] == '*' || line[0] == '+' || line[0] == '-') && line[1] == ' ') {
    return ListMarker{0, false, 2};
  }
  std::size_t digits = 0;
  std::uint32_t number = 0;
  while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') {
    // Nine digits at most, so the number fits in 32 bits.
    if (digits == 9) return std::nullopt;
    number = number * 10 + static_cast<std::uint32_t>(line[digits] - '0');
    ++digits;
  }
  // Besides ruling out lines with no number, this makes the two reads after the digits valid.
  if (digits == 0 || line.size() < digits + 2) return std::nullopt;
  if ((line[digits] != '.' && line[digits] != ')') || line[digits + 1] != ' ') {
    return std::nullopt;
  }
  return ListMarker{number, true, digits + 2};
}

std::size_t indent_width(std::string_view line) {
  std::size_t width = 0;
  for (std::size_t at = 0; at < line.size();) {
    const auto d = text::decode_at(line, at);
    if (!is_white(d.code_point)) break;
    // A tab adds a flat 4 wherever it stands; it does not advance to a tab stop.
    width += d.code_point == '\t' ? 4 : 1;
    at += d.length;
  }
  return width;
}

// Does nothing when no lines are pending, so callers need not check. Emptying `pending` matters as
// much as the new block, since step() records a cut only when it is empty.
void flush_paragraph(std::vector<std::string_view>& pending, std::vector<Block>& out) {
  if (pending.empty()) return;
  std::string joined;
  bool hard_break = false;
  for (std::string_view line : pending) {
    // Two spaces at a line's end keep the break (language servers end their lines so).
    if (!joined.empty()) joined += hard_break ? '\n' : ' ';
    // Trimming removes the trailing spaces, so the break test below looks at the untrimmed line:
    // "a  " then "b" joins as "a\nb", but "a" then "b" as "a b".
    joined += trim(line);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    hard_break = line.size() >= 2 && line.substr(line.size() - 2) == "  ";
  }
  pending.clear();
  out.push_back(block::Paragraph{parse_inline(to_chars(joined))});
}

}  // namespace ui::markdown
