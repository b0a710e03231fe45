/*
 * Stores text as lines in chunks and chunks in groups, both reference-counted, so that an edit
 * copies only the shared pieces it touches. Reads find a row through locate, which searches the
 * group starts and then the starts inside the group. Edits pass through line_mut for one row and
 * splice_lines for whole rows, and insert, delete_range and remove_line are built on these two.
 * Columns are byte offsets, kept on character boundaries. Views and references into lines last
 * only until the next edit, which is why several methods copy a tail before splicing.
 */
#include "text/buffer.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include "core/source_location.h"

#include "core/fatal.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace text {

namespace {

// A caller passed a line the buffer does not have: a programming error. The message
// lives in this frame, which stays alive while the failure is reported.
[[noreturn]] void row_out_of_bounds(std::size_t row, std::size_t line_count,
                                    core::SourceLocation where = core::SourceLocation::current()) {
  std::string message =
      "row " + std::to_string(row) + " out of bounds (" + std::to_string(line_count) + " lines)";
  core::fail(message, where);
}

// The file's lines: split at "\n", one trailing "\r" dropped from each piece.
std::vector<std::string> split_file_lines(std::string_view text) {
  std::vector<std::string> lines;
  // One more than the number of newlines is the exact count of pieces: "a\nb\n" gives "a", "b" and
  // an empty last line.
  lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  std::size_t begin = 0;
  while (true) {
    std::size_t nl = text.find('\n', begin);
    std::string_view piece = text.substr(begin, nl == std::string_view::npos ? nl : nl - begin);
    // Applies to the last piece too, even without a newline after it; round_trips detects that
    // case.
    if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    lines.emplace_back(piece);
    if (nl == std::string_view::npos) break;
    begin = nl + 1;
  }
  return lines;
}

// True when joining the loaded lines with the detected ending gives back `text`.
bool round_trips(std::string_view text, bool crlf) {
  // This "\r" was dropped with no newline to bring it back, so joining cannot restore it.
  if (!text.empty() && text.back() == '\r') return false;
  if (!crlf) return true;
  // Joining writes "\r\n" between all lines, so a single bare "\n" makes the result differ, as in
  // "a\r\nb\n".
  for (std::size_t nl = text.find('\n'); nl != std::string_view::npos; nl = text.find('\n', nl + 1))
    if (nl == 0 || text[nl - 1] != '\r') return false;
  return true;
}

// Cuts a list into runs, taking over its items: one run of up to `max` items, else
// runs of `split` with the rest in the last.
template <class T>
std::vector<std::vector<T>> cut_runs(std::vector<T> items, std::size_t max, std::size_t split) {
  // With max 8 and split 4, 8 items stay one run while 9 become runs of 4, 4 and 1. No items give
  // no runs, which is how a buffer can end up without groups.
  std::vector<std::vector<T>> runs;
  std::size_t n = items.size();
  if (n == 0) return runs;
  if (n <= max) {
    runs.push_back(std::move(items));
    return runs;
  }
  runs.reserve(n / split + 1);
  for (std::size_t begin = 0; begin < n; begin += split) {
    auto first = items.begin() + static_cast<std::ptrdiff_t>(begin);
    auto last = items.begin() + static_cast<std::ptrdiff_t>(std::min(n, begin + split));
    runs.emplace_back(std::make_move_iterator(first), std::make_move_iterator(last));
  }
  return runs;
}

std::vector<GroupRef> group_chunks(std::vector<ChunkRef> chunks) {
  std::vector<GroupRef> groups;
  for (std::vector<ChunkRef>& run :
       cut_runs(std::move(chunks), kMaxGroupChunks, kSplitGroupChunks)) {
    // Starts count from the group's own first line, so a group stays valid when lines are added or
    // removed before it. Only the buffer's group_starts_ has to change then.
    auto group = std::make_shared<ChunkGroup>();
    group->starts.reserve(run.size());
    for (const ChunkRef& c : run) {
      group->starts.push_back(group->line_count);
      group->line_count += c->lines.size();
    }
    group->chunks = std::move(run);
    groups.push_back(std::move(group));
  }
  return groups;
}

// The index of the last start at or below `value` (starts begin with 0).
std::size_t last_at_or_below(const std::vector<std::size_t>& starts, std::size_t value) {
  // upper_bound finds the first start above the value, and the one before it is the answer: in 0,
  // 100, 250 the value 99 gives index 0 and 100 gives 1. An empty list would wrap around, so
  // callers make sure there is a line.
  auto it = std::upper_bound(starts.begin(), starts.end(), value);
  return static_cast<std::size_t>(it - starts.begin()) - 1;
}

// True when this reference is the only one, so the value may be written in place. A
// clone on another thread (a snapshot the language-server writer reads) may just have
// dropped its reference: the fence orders that thread's last reads before our writes,
// which the count's own relaxed load does not.
template <class T>
bool sole_owner(const std::shared_ptr<T>& ref) {
  // Reading a count that is too high merely costs a copy that was not needed.
  if (ref.use_count() != 1) return false;
  std::atomic_thread_fence(std::memory_order_acquire);
  return true;
}

// Moves the items out when nothing else holds the owner, else copies them.
template <class T, class Owner>
void take_items(const std::shared_ptr<Owner>& owner, std::vector<T>& items, std::vector<T>& out) {
  // `items` must belong to `owner`. After a move the owner holds emptied items, so the caller has
  // to replace it, as splice_lines does.
  if (sole_owner(owner)) {
    std::move(items.begin(), items.end(), std::back_inserter(out));
  } else {
    out.insert(out.end(), items.begin(), items.end());
  }
}

// Replaces the half-open range first..last. With both equal nothing is erased and the items are
// inserted before `first`.
template <class T>
void replace_range(std::vector<T>& items, std::size_t first, std::size_t last,
                   std::vector<T> replacement) {
  auto at = items.erase(items.begin() + static_cast<std::ptrdiff_t>(first),
                        items.begin() + static_cast<std::ptrdiff_t>(last));
  items.insert(at, std::make_move_iterator(replacement.begin()),
               std::make_move_iterator(replacement.end()));
}

CharClass class_at(std::string_view line, std::size_t offset) {
  return char_class(text::decode_at(line, offset).code_point);
}

CharClass class_before(std::string_view line, std::size_t offset) {
  return char_class(text::decode_before(line, offset).code_point);
}

// Like its counterpart below, steps by whole characters, so offsets stay on boundaries: from the
// start of a two-byte character it adds 2.
std::size_t char_end(std::string_view line, std::size_t offset) {
  return offset + text::decode_at(line, offset).length;
}

std::size_t char_start_before(std::string_view line, std::size_t offset) {
  return offset - text::decode_before(line, offset).length;
}

}  // namespace

// An empty buffer has one empty line, so there is a row for positions to point at.
Buffer::Buffer() {
  set_chunks(chunk_lines({std::string()}));
}

Buffer Buffer::from_text(std::string_view text) {
  Buffer b;
  // One "\r\n" anywhere makes the whole buffer use that ending.
  b.crlf_ = text.find("\r\n") != std::string_view::npos;
  b.set_chunks(chunk_lines(split_file_lines(text)));
  // The original is kept only when the lines cannot reproduce it, so that ordinary text is not
  // held twice.
  if (!round_trips(text, b.crlf_)) b.loaded_text_ = std::make_shared<const std::string>(text);
  return b;
}

void Buffer::set_text(std::string_view text) {
  bool was_crlf = crlf_;
  *this = from_text(text);
  // A buffer with "\r\n" endings keeps them when the new text has none, for example "a\nb".
  // from_text judged the new text by its own ending, hence the separate mark as edited.
  if (was_crlf && !crlf_) {
    crlf_ = true;
    mark_edited();
  }
}

std::string Buffer::text() const {
  std::size_t size = 0;
  // The first pass only adds up sizes, so that the second appends without reallocating.
  for_each_piece([&](std::string_view piece) { size += piece.size(); });
  std::string out;
  out.reserve(size);
  for_each_piece([&](std::string_view piece) { out += piece; });
  return out;
}

std::string Buffer::text_head(std::size_t bytes) const {
  if (loaded_text_) return loaded_text_->substr(0, bytes);
  const std::string_view separator = crlf_ ? "\r\n" : "\n";
  std::string out;
  for (std::size_t i = 0; i < line_count_ && out.size() < bytes; ++i) {
    if (i > 0) out += separator;
    // The separator may already have pushed the output past the limit, and the inner minimum keeps
    // the subtraction from wrapping. With 4 bytes asked of "abc" and "d" under "\r\n", the output
    // reaches 5 bytes, nothing of "d" is added, and the resize leaves "abc\r".
    out += existing_line(i).substr(0, bytes - std::min(bytes, out.size()));
  }
  if (out.size() > bytes) out.resize(bytes);
  return out;
}

std::vector<ChunkRef> Buffer::chunks() const {
  std::vector<ChunkRef> out;
  for (const GroupRef& group : groups_)
    out.insert(out.end(), group->chunks.begin(), group->chunks.end());
  return out;
}

// Needs a line below line_count_. The search runs twice, first over the groups and then over the
// chunks of the group found, with the line made relative in between.
Buffer::Location Buffer::locate(std::size_t line) const {
  std::size_t g = last_at_or_below(group_starts_, line);
  std::size_t in_group = line - group_starts_[g];
  const ChunkGroup& group = *groups_[g];
  std::size_t c = last_at_or_below(group.starts, in_group);
  return {g, c, in_group - group.starts[c]};
}

// The view points into the chunk's string, so it must not be kept across an edit.
std::optional<std::string_view> Buffer::line(std::size_t index) const {
  if (index >= line_count_) return std::nullopt;
  Location at = locate(index);
  return groups_[at.group]->chunks[at.chunk]->lines[at.row];
}

// The cursor keeps plain pointers to the buffer and its current chunk, so the buffer must outlive
// it and stay unedited while it is in use. At the end no chunk is entered.
LineCursor::LineCursor(const Buffer& buffer, std::size_t index) : buffer_(&buffer), index_(index) {
  if (at_end()) return;
  const Buffer::Location at = buffer.locate(index);
  group_ = at.group;
  chunk_index_ = at.chunk;
  row_ = at.row;
  enter_chunk();
}

void LineCursor::enter_chunk() {
  chunk_ = buffer_->groups_[group_]->chunks[chunk_index_].get();
}

// Walks within the chunk without searching. Past the last line only the index moves, so the group
// index does not run beyond the list.
void LineCursor::next() {
  if (++index_ >= buffer_->line_count_) return;
  if (++row_ < chunk_->lines.size()) return;
  row_ = 0;
  if (++chunk_index_ >= buffer_->groups_[group_]->chunks.size()) {
    chunk_index_ = 0;
    ++group_;
  }
  enter_chunk();
}

// Moves forward only: an index below the current one would wrap in the unsigned subtraction. An
// index past the end is set to line_count_.
void LineCursor::advance_to(std::size_t index) {
  if (index >= buffer_->line_count_) {
    index_ = buffer_->line_count_;
    return;
  }
  // Skips the rest of a chunk at a time. From row 90 of a 100-line chunk, a move of 25 uses 10 to
  // reach the next chunk and ends on its row 15, if that chunk is long enough.
  while (index - index_ >= chunk_->lines.size() - row_) {
    index_ += chunk_->lines.size() - row_;
    row_ = 0;
    if (++chunk_index_ >= buffer_->groups_[group_]->chunks.size()) {
      chunk_index_ = 0;
      ++group_;
    }
    enter_chunk();
  }
  row_ += index - index_;
  index_ = index;
}

// For callers that know the row exists; a missing row is a fatal error here, while line() returns
// nothing.
std::string_view Buffer::existing_line(std::size_t index) const {
  if (index >= line_count_) row_out_of_bounds(index, line_count_);
  return *line(index);
}

std::size_t Buffer::line_length(std::size_t index) const {
  return index < line_count_ ? line(index)->size() : 0;
}

// The returned string may be changed freely until the next edit, which can move or replace it.
std::string& Buffer::line_mut(std::size_t index) {
  if (index >= line_count_) row_out_of_bounds(index, line_count_);
  mark_edited();
  Location at = locate(index);
  // A shared group is copied first (its chunk references only), so the chunk inside is
  // then shared too and gets copied in turn.
  GroupRef& group = groups_[at.group];
  if (!sole_owner(group)) group = std::make_shared<ChunkGroup>(*group);
  ChunkRef& chunk = group->chunks[at.chunk];
  if (!sole_owner(chunk)) chunk = std::make_shared<LineChunk>(*chunk);
  // A chunk written in place keeps its address, so this count is what shows that its lines have
  // changed.
  ++chunk->edits;
  return chunk->lines[at.row];
}

// Advances by decoded characters, so white space outside ASCII counts too. A line of nothing but
// white space is returned whole.
std::string Buffer::line_indent(std::size_t index) const {
  std::optional<std::string_view> l = line(index);
  if (!l) return {};
  std::size_t end = 0;
  while (end < l->size()) {
    text::Decoded d = text::decode_at(*l, end);
    if (!text::is_white_space(d.code_point)) break;
    end += d.length;
  }
  return std::string(l->substr(0, end));
}

BufferPos Buffer::clamp_position(BufferPos pos) const {
  // Only between a splice that removed every line and the one that puts a line back.
  if (line_count_ == 0) return {};
  // A row past the end becomes the last row, with the column applied there. A column inside a
  // multi-byte character moves back to its start.
  std::size_t row = std::min(pos.line, line_count_ - 1);
  std::string_view l = *line(row);
  return {row, text::floor_char_boundary(l, pos.column)};
}

// Lines are joined with "\n" whatever ending the buffer uses. An empty or reversed range gives an
// empty string.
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

BufferPos Buffer::insert(BufferPos pos, std::string_view text) {
  BufferPos at = clamp_position(pos);
  if (text.empty()) return at;
  // Rows hold no line endings, so "\r\n" has to become "\n" before the text is split.
  std::string t = normalize_newlines(text);
  std::size_t first_nl = t.find('\n');
  if (first_nl == std::string::npos) {
    line_mut(at.line).insert(at.column, t);
    return {at.line, at.column + t.size()};
  }
  std::vector<std::string> pieces;
  std::size_t begin = first_nl + 1;
  // Collects what follows the first newline: "x\ny\nz" gives "y" and "z". A final newline gives an
  // empty piece, which will receive the old tail.
  for (std::size_t nl = t.find('\n', begin);; nl = t.find('\n', begin)) {
    pieces.emplace_back(t.substr(begin, nl == std::string::npos ? nl : nl - begin));
    if (nl == std::string::npos) break;
    begin = nl + 1;
  }
  std::size_t k = pieces.size();
  // Taken before the tail is appended, because the returned column is the end of the inserted text
  // and not of the joined line.
  std::size_t last_len = pieces.back().size();
  // All work on this row is done before the splice, which may invalidate the reference. Inserting
  // "x\ny" at column 2 of "abcd" leaves "abx", adds "ycd" and returns column 1 of the new row.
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
  // Copied, since the next step removes the row it comes from.
  std::string tail(line(b.line)->substr(b.column));
  // The rows go first and line_mut is called afterwards, as a reference taken earlier would not
  // survive the splice. Deleting from row 0, column 1 to row 2, column 1 of "ab", "cd", "ef"
  // leaves "af".
  splice_lines(a.line + 1, b.line + 1, {});
  std::string& first = line_mut(a.line);
  first.erase(a.column);
  first += tail;
}

// Replaces rows start..end with `lines`. An `end` at or below `start` removes nothing and inserts
// before `start`.
void Buffer::splice_lines(std::size_t start, std::size_t end, std::vector<std::string> lines) {
  if (start >= end && lines.empty()) return;
  if (std::max(start, end) > line_count_) row_out_of_bounds(std::max(start, end), line_count_);
  mark_edited();
  // The state after all lines were removed: there is no chunk to locate, so the lines are stored
  // afresh.
  if (groups_.empty()) {
    set_chunks(chunk_lines(std::move(lines)));
    return;
  }
  // Appending has no row to look up, so the last chunk is taken and the new lines are cut together
  // with its own.
  Location first = start >= line_count_
                       ? Location{groups_.size() - 1, groups_.back()->chunks.size() - 1, 0}
                       : locate(start);
  Location last = start < end ? locate(end - 1) : first;
  // The buffer row at which the first touched chunk begins; `gathered` is counted from there.
  std::size_t s = group_starts_[first.group] + groups_[first.group]->starts[first.chunk];

  // The chunks of the touched groups, in order; the touched ones are first..last.
  std::vector<ChunkRef> chunks;
  // Starts as an index within the last group and becomes one into `chunks` by adding the sizes of
  // the groups before it. With groups of 4 and 3 chunks, chunk 2 of the second ends up as 4 + 2 =
  // 6.
  std::size_t last_chunk = last.chunk;
  for (std::size_t g = first.group; g <= last.group; ++g) {
    if (g < last.group) last_chunk += groups_[g]->chunks.size();
    // Copying references out of a shared group raises the chunks' counts, so the lines below are
    // then copied as well and the other holder's text stays as it was.
    take_items(groups_[g], groups_[g]->chunks, chunks);
  }

  // Their lines; a chunk nobody else holds gives up its strings, a shared one is copied.
  std::vector<std::string> gathered;
  for (std::size_t c = first.chunk; c <= last_chunk; ++c)
    take_items(chunks[c], chunks[c]->lines, gathered);
  // If the first chunk begins at row 100, a splice of 105..108 replaces 5..8 here.
  replace_range(gathered, start - s, std::max(start, end) - s, std::move(lines));

  // Only the touched chunks are re-cut, and only the touched groups regrouped.
  replace_range(chunks, first.chunk, last_chunk + 1, chunk_lines(std::move(gathered)));
  // Replaces the groups that take_items may have emptied. Untouched groups keep their references,
  // which lets common_prefix_lines skip them by address.
  replace_range(groups_, first.group, last.group + 1, group_chunks(std::move(chunks)));
  rebuild_starts();
}

std::string Buffer::remove_line(std::size_t index) {
  // Copied before the splice frees the row; it also stops on an index that does not exist.
  std::string removed(existing_line(index));
  splice_lines(index, index + 1, {});
  // Removing the only line puts an empty one back, so the buffer again has a row.
  if (line_count_ == 0) splice_lines(0, 0, {std::string()});
  return removed;
}

void Buffer::set_chunks(std::vector<ChunkRef> chunks) {
  groups_ = group_chunks(std::move(chunks));
  rebuild_starts();
}

// Must follow any change to groups_, as locate and the bounds checks depend on both results. The
// cost is one step per group, not per line.
void Buffer::rebuild_starts() {
  group_starts_.resize(groups_.size());
  std::size_t total = 0;
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    group_starts_[g] = total;
    total += groups_[g]->line_count;
  }
  line_count_ = total;
}

std::size_t Buffer::common_prefix_lines(const Buffer& other) const {
  // Shared groups are skipped whole, then shared chunks of the first group that differs.
  std::size_t i = 0;
  std::size_t g = 0;
  // The same address means the same lines, so nothing is read. The walk stops at the first
  // difference, which keeps the skipped line counts equal in both buffers.
  while (g < groups_.size() && g < other.groups_.size() && groups_[g] == other.groups_[g]) {
    i += groups_[g]->line_count;
    ++g;
  }
  if (g < groups_.size() && g < other.groups_.size()) {
    const std::vector<ChunkRef>& mine = groups_[g]->chunks;
    const std::vector<ChunkRef>& theirs = other.groups_[g]->chunks;
    for (std::size_t c = 0; c < mine.size() && c < theirs.size() && mine[c] == theirs[c]; ++c)
      i += mine[c]->lines.size();
  }
  while (i < line_count_ && i < other.line_count_ && *line(i) == *other.line(i)) ++i;
  return i;
}

// Narrows the difference by whole lines, then by bytes. From "cat" in `other` to "cart" here, two
// bytes match in front and "t" plus the newline behind, which gives the empty range 2..2 there and
// 2..3 here.
std::optional<ChangedRegion> Buffer::changed_region(const Buffer& other) const {
  std::size_t a = line_count_;
  std::size_t b = other.line_count_;
  std::size_t prefix = common_prefix_lines(other);
  if (prefix == a && prefix == b) return std::nullopt;
  std::size_t suffix = 0;
  // The limit keeps the suffix from counting lines of the prefix again. Between two and three
  // lines of "a" the prefix is 2, so the suffix stays 0.
  while (suffix < std::min(a, b) - prefix && *line(a - 1 - suffix) == *other.line(b - 1 - suffix))
    ++suffix;
  // Ending each line with "\n" makes a line that was added or removed whole show up as text, even
  // if it is empty.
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
  // Two characters can share their first bytes, so the match is moved back to the start of the
  // character.
  pre = text::floor_char_boundary(u, pre);
  // Keeps the matching ends from overlapping when text repeats.
  std::size_t max_suf = std::min(u.size(), v.size()) - pre;
  std::size_t suf = 0;
  while (suf < max_suf && u[u.size() - 1 - suf] == v[v.size() - 1 - suf]) ++suf;
  // The same for the end: the suffix shrinks until it begins on a character boundary.
  suf = u.size() - text::ceil_char_boundary(u, u.size() - suf);
  BufferPos origin{prefix, 0};
  auto at = [&](const std::string& s, std::size_t n) {
    return position_after(origin, std::string_view(s).substr(0, n));
  };
  return ChangedRegion{{at(u, pre), at(u, u.size() - suf)}, {at(v, pre), at(v, v.size() - suf)}};
}

// From the end of a line it goes to the start of the next; at the end of the last line it stays.
BufferPos Buffer::next_grapheme(BufferPos pos) const {
  std::string_view l = existing_line(pos.line);
  if (pos.column >= l.size()) return pos.line + 1 < line_count_ ? BufferPos{pos.line + 1, 0} : pos;
  return {pos.line, text::next_grapheme_boundary(l, pos.column)};
}

BufferPos Buffer::prev_grapheme(BufferPos pos) const {
  if (pos.column == 0)
    return pos.line == 0 ? pos : BufferPos{pos.line - 1, line_length(pos.line - 1)};
  std::string_view l = existing_line(pos.line);
  // A column past the end of the line first moves to the end.
  if (pos.column > l.size()) return {pos.line, l.size()};
  return {pos.line, text::prev_grapheme_boundary(l, pos.column)};
}

// Skips white space, then one run of a single class: in "foo  bar" column 3 leads to 8. From the
// end of a line it only crosses to the next one.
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

// The mirror of next_word_end: in "foo  bar" column 5 leads back to 0. From column 0 it stops at
// the end of the line above.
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

// Selects the run of one class around the position, be it a word, punctuation or white space. In
// "foo bar" column 3 gives the space, 3..4.
TextRange Buffer::word_range_at(BufferPos pos) const {
  std::string_view l = existing_line(pos.line);
  if (l.empty()) return {pos, pos};
  std::size_t at = text::ceil_char_boundary(l, std::min(pos.column, l.size()));
  // The end of a line has no character of its own, so the last one is taken: column 7 of "foo bar"
  // gives 4..7.
  if (at == l.size()) at = char_start_before(l, at);
  CharClass k = class_at(l, at);
  std::size_t begin = at;
  while (begin > 0 && class_before(l, begin) == k) begin = char_start_before(l, begin);
  std::size_t end = char_end(l, at);
  while (end < l.size() && class_at(l, end) == k) end = char_end(l, end);
  return {{pos.line, begin}, {pos.line, end}};
}

CharClass char_class(char32_t c) {
  if (text::is_white_space(c)) return CharClass::Whitespace;
  // The underscore and digits count as word characters, so "foo_1" is a single word.
  if (c == U'_' || text::is_alphabetic(c) || text::is_numeric(c)) return CharClass::Word;
  return CharClass::Punctuation;
}

BufferPos position_after(BufferPos start, std::string_view text) {
  std::string t = normalize_newlines(text);
  std::size_t last_nl = t.rfind('\n');
  if (last_nl == std::string::npos) return {start.line, start.column + t.size()};
  auto breaks = static_cast<std::size_t>(std::count(t.begin(), t.end(), '\n'));
  return {start.line + breaks, t.size() - last_nl - 1};
}

std::string normalize_newlines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a "\r" directly before "\n" is dropped; a lone one stays as text.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

// A tab becomes four spaces wherever it stands, without aligning to tab stops: "a\tb" has 6
// characters afterwards.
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

// Chunks made here are new and start with an edit count of 0. An empty list gives no chunks.
std::vector<ChunkRef> chunk_lines(std::vector<std::string> lines) {
  std::vector<std::vector<std::string>> runs =
      cut_runs(std::move(lines), kMaxChunkLines, kSplitChunkLines);
  std::vector<ChunkRef> chunks;
  chunks.reserve(runs.size());
  for (std::vector<std::string>& run : runs)
    chunks.push_back(std::make_shared<LineChunk>(LineChunk{std::move(run), 0}));
  return chunks;
}

}  // namespace text
