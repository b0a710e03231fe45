/*
 * Stores text as lines grouped into reference-counted chunks, with chunk_starts_ holding the
 * number of the first line in each chunk for lookup by binary search. Edits go through line_mut
 * for one line or splice_lines when the number of lines changes; both leave a chunk with other
 * holders untouched, so buffers that share chunks do not see each other's edits. A splice ends
 * with rebuild_starts, which lookups depend on. Columns are byte offsets into a line, and the
 * movement methods step by whole graphemes or characters. Loading remembers the line ending, and
 * text() puts it back.
 */
#include "buffer.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>

#include "unicode.h"

namespace buffer {

namespace {

// A caller passed a line the buffer does not have: a programming error.
[[noreturn]] void row_out_of_bounds(std::size_t row, std::size_t line_count) {
  std::fprintf(stderr, "row %zu out of bounds (%zu lines)\n", row, line_count);
  std::fflush(stderr);
  std::terminate();
}

// The file's lines: split at "\n", one trailing "\r" dropped from each piece.
std::vector<std::string> split_file_lines(std::string_view text) {
  // A newline at the end yields a last empty line: "a\r\nb\n" becomes "a", "b" and "". Empty text
  // yields one empty line, so the result has at least one entry.
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  std::size_t begin = 0;
  while (true) {
    std::size_t nl = text.find('\n', begin);
    std::string_view piece = text.substr(begin, nl == std::string_view::npos ? nl : nl - begin);
    if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    lines.emplace_back(piece);
    if (nl == std::string_view::npos) break;
    begin = nl + 1;
  }
  return lines;
}

// True when joining the loaded lines with the detected ending gives back `text`.
bool round_trips(std::string_view text, bool crlf) {
  // split_file_lines also strips a "\r" from the last piece, which has no newline after it, and
  // joining would not bring that back.
  if (!text.empty() && text.back() == '\r') return false;
  // Without "\r\n" in the text, no other "\r" was dropped, so joining with "\n" is exact.
  if (!crlf) return true;
  // With the CRLF ending, each "\n" needs a "\r" before it. Mixed text such as "a\r\nb\n" fails,
  // because the join would write "\r\n" twice.
  for (std::size_t nl = text.find('\n'); nl != std::string_view::npos; nl = text.find('\n', nl + 1))
    if (nl == 0 || text[nl - 1] != '\r') return false;
  return true;
}

// Moves forward to the next character start or the end of the text; offset 1 inside a two-byte
// character becomes 2.
std::size_t ceil_char_boundary(std::string_view text, std::size_t offset) {
  while (offset < text.size() && !unicode::is_char_boundary(text, offset)) ++offset;
  return offset;
}

// The offset must be a character start before the end of the line; the loops below test the bound
// before they call this.
CharClass class_at(std::string_view line, std::size_t offset) {
  return char_class(unicode::decode_at(line, offset).code_point);
}

// Looks at the character that ends at `offset`, so the offset must be above 0.
CharClass class_before(std::string_view line, std::size_t offset) {
  return char_class(unicode::decode_before(line, offset).code_point);
}

std::size_t char_end(std::string_view line, std::size_t offset) {
  return offset + unicode::decode_at(line, offset).length;
}

std::size_t char_start_before(std::string_view line, std::size_t offset) {
  return offset - unicode::decode_before(line, offset).length;
}

}  // namespace

// A new buffer has one empty line rather than none, which clamp_position relies on.
Buffer::Buffer() : chunks_(chunk_lines({std::string()})) {
  rebuild_starts();
}

// A single "\r\n" anywhere selects the CRLF ending for the whole buffer. When the lines and that
// ending cannot reproduce the input exactly, the original bytes are kept for text() to return.
Buffer Buffer::from_text(std::string_view text) {
  Buffer b;
  b.crlf_ = text.find("\r\n") != std::string_view::npos;
  b.chunks_ = chunk_lines(split_file_lines(text));
  b.rebuild_starts();
  if (!round_trips(text, b.crlf_)) b.loaded_text_ = std::make_shared<const std::string>(text);
  return b;
}

// The CRLF ending survives a replacement text that has none: "a\nb" set on a CRLF buffer is
// written by text() as "a\r\nb". The old flag has to be read before the assignment overwrites it.
void Buffer::set_text(std::string_view text) {
  bool was_crlf = crlf_;
  *this = from_text(text);
  if (was_crlf && !crlf_) {
    crlf_ = true;
    mark_edited();
  }
}

std::string Buffer::text() const {
  if (loaded_text_) return *loaded_text_;
  std::string_view separator = crlf_ ? "\r\n" : "\n";
  std::size_t size = 0;
  // Counts a separator for each line, one more than the join writes, so the reserved size is
  // enough.
  for (const ChunkRef& chunk : chunks_)
    for (const std::string& l : chunk->lines) size += l.size() + separator.size();
  std::string out;
  out.reserve(size);
  bool first = true;
  for (const ChunkRef& chunk : chunks_) {
    for (const std::string& l : chunk->lines) {
      if (!first) out += separator;
      first = false;
      out += l;
    }
  }
  return out;
}

std::size_t Buffer::chunk_index(std::size_t line) const {
  auto it = std::upper_bound(chunk_starts_.begin(), chunk_starts_.end(), line);
  return static_cast<std::size_t>(it - chunk_starts_.begin()) - 1;
}

// The view points into the chunk's own string, so it must not be used after an edit to that line.
std::optional<std::string_view> Buffer::line(std::size_t index) const {
  if (index >= line_count_) return std::nullopt;
  std::size_t c = chunk_index(index);
  return chunks_[c]->lines[index - chunk_starts_[c]];
}

std::string_view Buffer::existing_line(std::size_t index) const {
  if (index >= line_count_) row_out_of_bounds(index, line_count_);
  return *line(index);
}

std::size_t Buffer::line_length(std::size_t index) const {
  return index < line_count_ ? line(index)->size() : 0;
}

// Copies the chunk first if someone else holds it, so the write stays private to this buffer. The
// returned reference is good only until the next splice, and a newline must not be written through
// it, because line counts are not updated here.
std::string& Buffer::line_mut(std::size_t index) {
  if (index >= line_count_) row_out_of_bounds(index, line_count_);
  mark_edited();
  std::size_t c = chunk_index(index);
  if (chunks_[c].use_count() != 1) chunks_[c] = std::make_shared<LineChunk>(*chunks_[c]);
  return chunks_[c]->lines[index - chunk_starts_[c]];
}

// Measures by decoded characters, so Unicode spaces count as indent; a line of only whitespace is
// returned whole.
std::string Buffer::line_indent(std::size_t index) const {
  std::optional<std::string_view> l = line(index);
  if (!l) return {};
  std::size_t end = 0;
  while (end < l->size()) {
    unicode::Decoded d = unicode::decode_at(*l, end);
    if (!unicode::is_white_space(d.code_point)) break;
    end += d.length;
  }
  return std::string(l->substr(0, end));
}

// A row past the end becomes the last line. The buffer must have at least one line, since
// line_count_ - 1 would wrap at zero.
BufferPos Buffer::clamp_position(BufferPos pos) const {
  std::size_t row = std::min(pos.line, line_count_ - 1);
  std::string_view l = *line(row);
  return {row, unicode::floor_char_boundary(l, pos.column)};
}

// Lines are joined with "\n" even in a CRLF buffer. An empty or reversed range gives an empty
// string.
std::string Buffer::text_in_range(TextRange range) const {
  BufferPos a = clamp_position(range.start);
  BufferPos b = clamp_position(range.end);
  if (!(a < b)) return {};
  if (a.line == b.line) return std::string(line(a.line)->substr(a.column, b.column - a.column));
  std::string out(line(a.line)->substr(a.column));
  for (std::size_t i = a.line + 1; i < b.line; ++i) {
    out += '\n';
    out += *line(i);
  }
  out += '\n';
  out += line(b.line)->substr(0, b.column);
  return out;
}

// Returns the position just after the inserted text. Inserting "x\ny\nz" at column 2 of "abcd"
// leaves "abx", "y" and "zcd", and returns column 1 two lines down.
BufferPos Buffer::insert(BufferPos pos, std::string_view text) {
  BufferPos at = clamp_position(pos);
  if (text.empty()) return at;
  std::string t = normalize_newlines(text);
  std::size_t first_nl = t.find('\n');
  if (first_nl == std::string::npos) {
    line_mut(at.line).insert(at.column, t);
    return {at.line, at.column + t.size()};
  }
  std::vector<std::string> pieces;
  std::size_t begin = first_nl + 1;
  for (std::size_t nl = t.find('\n', begin);; nl = t.find('\n', begin)) {
    pieces.emplace_back(t.substr(begin, nl == std::string::npos ? nl : nl - begin));
    if (nl == std::string::npos) break;
    begin = nl + 1;
  }
  std::size_t k = pieces.size();
  // Taken before the tail is appended, as the returned column must end at the inserted text and
  // not after the old rest of the line.
  std::size_t last_len = pieces.back().size();
  // All work on `row` has to be done before splice_lines, which may move the strings of this chunk
  // and leave the reference dangling.
  std::string& row = line_mut(at.line);
  std::string tail = row.substr(at.column);
  row.erase(at.column);
  row.append(t, 0, first_nl);
  pieces.back() += tail;
  splice_lines(at.line + 1, at.line + 1, std::move(pieces));
  return {at.line + k, last_len};
}

void Buffer::delete_range(TextRange range) {
  BufferPos a = clamp_position(range.start);
  BufferPos b = clamp_position(range.end);
  if (!(a < b)) return;
  if (a.line == b.line) {
    line_mut(a.line).erase(a.column, b.column - a.column);
    return;
  }
  std::string tail(line(b.line)->substr(b.column));
  splice_lines(a.line + 1, b.line + 1, {});
  std::string& first = line_mut(a.line);
  first.erase(a.column);
  first += tail;
}

// Replaces lines start up to but not including end with `lines`. When start is not below end,
// nothing is removed and the lines go in before `start`; start equal to line_count_ appends.
void Buffer::splice_lines(std::size_t start, std::size_t end, std::vector<std::string> lines) {
  if (start >= end && lines.empty()) return;
  if (std::max(start, end) > line_count_) row_out_of_bounds(std::max(start, end), line_count_);
  mark_edited();
  // The state after the last line was removed, when there is no chunk to search.
  if (chunks_.empty()) {
    chunks_ = chunk_lines(std::move(lines));
    rebuild_starts();
    return;
  }
  std::size_t f = start >= line_count_ ? chunks_.size() - 1 : chunk_index(start);
  std::size_t g = start < end ? chunk_index(end - 1) : f;
  std::size_t s = chunk_starts_[f];
  std::vector<std::string> gathered;
  for (std::size_t c = f; c <= g; ++c) {
    // A chunk nobody else holds gives up its strings; a shared one is copied.
    std::vector<std::string>& src = chunks_[c]->lines;
    if (chunks_[c].use_count() == 1) {
      std::move(src.begin(), src.end(), std::back_inserter(gathered));
    } else {
      gathered.insert(gathered.end(), src.begin(), src.end());
    }
  }
  auto first = gathered.begin() + static_cast<std::ptrdiff_t>(start - s);
  auto last = gathered.begin() + static_cast<std::ptrdiff_t>(std::max(start, end) - s);
  first = gathered.erase(first, last);
  gathered.insert(first, std::make_move_iterator(lines.begin()),
                  std::make_move_iterator(lines.end()));
  // Splits the result again if it has grown too large, and gives no chunk at all when no lines are
  // left, so empty chunks do not enter the list.
  std::vector<ChunkRef> replacement = chunk_lines(std::move(gathered));
  auto at = chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(f),
                          chunks_.begin() + static_cast<std::ptrdiff_t>(g + 1));
  chunks_.insert(at, std::make_move_iterator(replacement.begin()),
                 std::make_move_iterator(replacement.end()));
  rebuild_starts();
}

std::string Buffer::remove_line(std::size_t index) {
  std::string removed(existing_line(index));
  splice_lines(index, index + 1, {});
  // Puts back one empty line after the only line is removed, keeping the minimum that
  // clamp_position needs.
  if (line_count_ == 0) splice_lines(0, 0, {std::string()});
  return removed;
}

// Must run after each change to the chunk list or to the number of lines in a chunk. Its cost
// grows with the number of chunks, not lines.
void Buffer::rebuild_starts() {
  chunk_starts_.resize(chunks_.size());
  std::size_t total = 0;
  for (std::size_t c = 0; c < chunks_.size(); ++c) {
    chunk_starts_[c] = total;
    total += chunks_[c]->lines.size();
  }
  line_count_ = total;
}

std::size_t Buffer::common_prefix_lines(const Buffer& other) const {
  std::size_t i = 0;
  std::size_t c = 0;
  // Chunks that are the same object in both buffers are skipped without comparing their text. At
  // the first differing pair, the line comparison below takes over.
  while (c < chunks_.size() && c < other.chunks_.size() && chunks_[c] == other.chunks_[c]) {
    i += chunks_[c]->lines.size();
    ++c;
  }
  while (i < line_count_ && i < other.line_count_ && *line(i) == *other.line(i)) ++i;
  return i;
}

std::optional<ChangedRegion> Buffer::changed_region(const Buffer& other) const {
  std::size_t a = line_count_;
  std::size_t b = other.line_count_;
  std::size_t prefix = common_prefix_lines(other);
  if (prefix == a && prefix == b) return std::nullopt;
  std::size_t suffix = 0;
  // The limit keeps the matching tail from reusing lines already counted in the prefix, as when
  // one of several equal lines was added.
  while (suffix < std::min(a, b) - prefix && *line(a - 1 - suffix) == *other.line(b - 1 - suffix))
    ++suffix;
  auto joined = [prefix](const Buffer& buf, std::size_t end) {
    std::string s;
    for (std::size_t i = prefix; i < end; ++i) {
      s += *buf.line(i);
      s += '\n';
    }
    return s;
  };
  std::string u = joined(other, b - suffix);
  std::string v = joined(*this, a - suffix);
  std::size_t pre = 0;
  while (pre < u.size() && pre < v.size() && u[pre] == v[pre]) ++pre;
  // Two different characters can share their first byte, so the match is moved back to a character
  // start; the suffix is shortened to one in the same way below.
  pre = unicode::floor_char_boundary(u, pre);
  // Stops prefix and suffix from claiming the same byte: for "aa\n" and "a\n", pre is 1 and only
  // one byte is left for the suffix.
  std::size_t max_suf = std::min(u.size(), v.size()) - pre;
  std::size_t suf = 0;
  while (suf < max_suf && u[u.size() - 1 - suf] == v[v.size() - 1 - suf]) ++suf;
  suf = u.size() - ceil_char_boundary(u, u.size() - suf);
  BufferPos origin{prefix, 0};
  auto at = [&](const std::string& s, std::size_t n) {
    return position_after(origin, std::string_view(s).substr(0, n));
  };
  return ChangedRegion{{at(u, pre), at(u, u.size() - suf)}, {at(v, pre), at(v, v.size() - suf)}};
}

// At the end of a line this steps to the start of the next one; at the end of the buffer the
// position stays.
BufferPos Buffer::next_grapheme(BufferPos pos) const {
  std::string_view l = existing_line(pos.line);
  if (pos.column >= l.size()) return pos.line + 1 < line_count_ ? BufferPos{pos.line + 1, 0} : pos;
  return {pos.line, unicode::next_grapheme_boundary(l, pos.column)};
}

BufferPos Buffer::prev_grapheme(BufferPos pos) const {
  // Handled before existing_line, so column 0 of the row just past the end moves to the end of the
  // last line instead of ending the program.
  if (pos.column == 0)
    return pos.line == 0 ? pos : BufferPos{pos.line - 1, line_length(pos.line - 1)};
  std::string_view l = existing_line(pos.line);
  if (pos.column > l.size()) return {pos.line, l.size()};
  return {pos.line, unicode::prev_grapheme_boundary(l, pos.column)};
}

// Skips whitespace, then one run of a single class. In "  foo(bar", column 0 goes to 5 and column
// 5 goes to 6. At the line's end it crosses to the next line.
BufferPos Buffer::next_word_end(BufferPos pos) const {
  std::string_view l = existing_line(pos.line);
  if (pos.column >= l.size()) return next_grapheme(pos);
  std::size_t i = pos.column;
  while (i < l.size() && class_at(l, i) == CharClass::Whitespace) i = char_end(l, i);
  if (i == l.size()) return {pos.line, i};
  CharClass k = class_at(l, i);
  while (i < l.size() && class_at(l, i) == k) i = char_end(l, i);
  return {pos.line, i};
}

// The mirror of next_word_end: in "foo bar  ", column 9 goes back over the spaces and then the
// word to 4.
BufferPos Buffer::prev_word_start(BufferPos pos) const {
  if (pos.column == 0)
    return pos.line == 0 ? pos : BufferPos{pos.line - 1, line_length(pos.line - 1)};
  std::string_view l = existing_line(pos.line);
  std::size_t i = std::min(pos.column, l.size());
  while (i > 0 && class_before(l, i) == CharClass::Whitespace) i = char_start_before(l, i);
  if (i == 0) return {pos.line, 0};
  CharClass k = class_before(l, i);
  while (i > 0 && class_before(l, i) == k) i = char_start_before(l, i);
  return {pos.line, i};
}

// Selects the run of one class around the position, whitespace runs included: in "foo bar", column
// 3 gives 3 to 4. At the end of the line the last character decides, so column 7 gives 4 to 7.
TextRange Buffer::word_range_at(BufferPos pos) const {
  std::string_view l = existing_line(pos.line);
  if (l.empty()) return {pos, pos};
  std::size_t at = ceil_char_boundary(l, std::min(pos.column, l.size()));
  if (at == l.size()) at = char_start_before(l, at);
  CharClass k = class_at(l, at);
  std::size_t begin = at;
  while (begin > 0 && class_before(l, begin) == k) begin = char_start_before(l, begin);
  std::size_t end = char_end(l, at);
  while (end < l.size() && class_at(l, end) == k) end = char_end(l, end);
  return {{pos.line, begin}, {pos.line, end}};
}

// The underscore counts as a word character, so snake_case is one run; whatever is neither space,
// letter nor number is punctuation.
CharClass char_class(char32_t c) {
  if (unicode::is_white_space(c)) return CharClass::Whitespace;
  if (c == U'_' || unicode::is_alphabetic(c) || unicode::is_numeric(c)) return CharClass::Word;
  return CharClass::Punctuation;
}

BufferPos position_after(BufferPos start, std::string_view text) {
  std::string t = normalize_newlines(text);
  std::size_t last_nl = t.rfind('\n');
  if (last_nl == std::string::npos) return {start.line, start.column + t.size()};
  auto breaks = static_cast<std::size_t>(std::count(t.begin(), t.end(), '\n'));
  return {start.line + breaks, t.size() - last_nl - 1};
}

// Drops a "\r" only when "\n" follows it directly; a lone "\r" stays as text.
std::string normalize_newlines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

// Each tab becomes four spaces whatever its column, so text is not aligned to tab stops.
std::string expand_tabs(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    if (ch == '\t') {
      out += "    ";
    } else {
      out += ch;
    }
  }
  return out;
}

// An empty list gives no chunks. Up to kMaxChunkLines lines stay in one chunk; a longer list is
// cut into pieces of kSplitChunkLines, the last possibly shorter.
std::vector<ChunkRef> chunk_lines(std::vector<std::string> lines) {
  std::vector<ChunkRef> chunks;
  std::size_t n = lines.size();
  if (n == 0) return chunks;
  if (n <= kMaxChunkLines) {
    chunks.push_back(std::make_shared<LineChunk>(LineChunk{std::move(lines)}));
    return chunks;
  }
  chunks.reserve(n / kSplitChunkLines + 1);
  for (std::size_t begin = 0; begin < n; begin += kSplitChunkLines) {
    auto chunk = std::make_shared<LineChunk>();
    std::size_t end = std::min(n, begin + kSplitChunkLines);
    chunk->lines.assign(std::make_move_iterator(lines.begin() + static_cast<std::ptrdiff_t>(begin)),
                        std::make_move_iterator(lines.begin() + static_cast<std::ptrdiff_t>(end)));
    chunks.push_back(std::move(chunk));
  }
  return chunks;
}

}  // namespace buffer
