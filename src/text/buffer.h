// The text of one open file: a list of lines without line endings, held in shared
// copy-on-write chunks, themselves held in shared groups, so that a clone (an undo
// snapshot) copies one reference per group and the first write after it copies only
// the group and the chunk it touches. Offers positions and
// ranges in (line, byte column), edits, the region an edit changed, grapheme and word
// motions, and the small text helpers the editor lays lines out with.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace text {

// A position: zero-based line and byte offset into that line's UTF-8 text.
struct BufferPos {
  std::size_t line = 0;
  std::size_t column = 0;
  auto operator<=>(const BufferPos&) const = default;
};

// A stretch of text from `start` to `end`; empty unless start is before end.
struct TextRange {
  BufferPos start;
  BufferPos end;
  bool operator==(const TextRange&) const = default;
};

// Consecutive lines of a buffer; never written while more than one buffer holds it.
// `edits` counts the writes to its lines in place, so that what a reader worked out of
// the chunk (a language server's escaped copy) is known to be stale.
struct LineChunk {
  std::vector<std::string> lines;
  uint64_t edits = 0;
};

// A shared chunk reference; its count is atomic, so clones may cross threads.
using ChunkRef = std::shared_ptr<LineChunk>;

// Consecutive chunks and the first line of each counted from the group's start. A
// clone of a large buffer copies one reference per group rather than per chunk, which
// keeps an undo snapshot of a million lines within a keystroke's budget.
struct ChunkGroup {
  std::vector<ChunkRef> chunks;
  std::vector<std::size_t> starts;
  std::size_t line_count = 0;
};

using GroupRef = std::shared_ptr<ChunkGroup>;

// Where two buffers differ: the region in the earlier text and the one replacing it.
struct ChangedRegion {
  TextRange earlier;
  TextRange current;
  bool operator==(const ChangedRegion&) const = default;
};

// Chunks hold at most this many lines; longer runs are cut into pieces of half as many.
inline constexpr std::size_t kMaxChunkLines = 256;
inline constexpr std::size_t kSplitChunkLines = 128;
// Groups are cut from chunks by the same rule.
inline constexpr std::size_t kMaxGroupChunks = 64;
inline constexpr std::size_t kSplitGroupChunks = 32;

class LineCursor;

// The lines of an open file in shared chunks, with the file's line-ending flag.
class Buffer {
 public:
  // One empty line.
  Buffer();

  // Splits a file's text at "\n", dropping one "\r" before each break and at the end.
  static Buffer from_text(std::string_view text);
  // Replaces the content; a buffer that wrote CR LF keeps writing CR LF.
  void set_text(std::string_view text);
  // The lines joined with the file's line ending. A buffer that no edit has touched
  // since it was loaded gives back exactly the text it was loaded from.
  std::string text() const;
  // The first `bytes` bytes of text(), joined from only the lines they take.
  std::string text_head(std::size_t bytes) const;
  // Calls `piece` with what text() would join, in order (lines and line endings, or the
  // loaded text whole), so a reader can stream the text without building it.
  template <class F>
  void for_each_piece(F&& piece) const;
  // The loaded text kept whole (see loaded_text_), when there is one: its chunks then do
  // not make up the text.
  const std::string* loaded_text() const { return loaded_text_.get(); }

  std::size_t line_count() const { return line_count_; }
  bool crlf() const { return crlf_; }
  // The chunks in line order (a copy of the references).
  std::vector<ChunkRef> chunks() const;

  std::optional<std::string_view> line(std::size_t index) const;
  // The line for writing; copies its chunk first when another buffer shares it.
  std::string& line_mut(std::size_t index);
  // The line's leading white space; empty past the end.
  std::string line_indent(std::size_t index) const;

  BufferPos clamp_position(BufferPos pos) const;
  // The text between the clamped ends, lines joined with "\n".
  std::string text_in_range(TextRange range) const;

  // Inserts at the clamped position; returns the position just after the text.
  BufferPos insert(BufferPos pos, std::string_view text);
  void delete_range(TextRange range);
  // Replaces lines [start, end) by `lines`; leaves no line when it removes them all.
  void splice_lines(std::size_t start, std::size_t end, std::vector<std::string> lines);
  // Removes one line and returns it; a buffer never ends up without a line.
  std::string remove_line(std::size_t index);

  // The number of leading lines equal in both buffers; shared chunks are skipped whole.
  std::size_t common_prefix_lines(const Buffer& other) const;
  // The smallest region that differs from `other`, the earlier text; none when equal.
  std::optional<ChangedRegion> changed_region(const Buffer& other) const;

  BufferPos next_grapheme(BufferPos pos) const;
  BufferPos prev_grapheme(BufferPos pos) const;
  BufferPos next_word_end(BufferPos pos) const;
  BufferPos prev_word_start(BufferPos pos) const;
  // The run of characters of one class at the position (a word, spaces, punctuation).
  TextRange word_range_at(BufferPos pos) const;

 private:
  friend class LineCursor;
  // Where a line lives: its group, the chunk within the group, the row within the chunk.
  struct Location {
    std::size_t group;
    std::size_t chunk;
    std::size_t row;
  };

  Location locate(std::size_t line) const;
  std::string_view existing_line(std::size_t index) const;
  std::size_t line_length(std::size_t index) const;
  void set_chunks(std::vector<ChunkRef> chunks);
  void rebuild_starts();
  void mark_edited() { loaded_text_.reset(); }

  std::vector<GroupRef> groups_;
  // The first line of each group.
  std::vector<std::size_t> group_starts_;
  std::size_t line_count_ = 0;
  bool crlf_ = false;
  // The loaded text when joining the lines would not reproduce it (mixed line endings,
  // a lone final "\r"); dropped by the first edit, so saving an untouched file never
  // changes it behind the user's back.
  std::shared_ptr<const std::string> loaded_text_;
};

// The lines of a buffer in order from one of them on, stepping through the chunks: one
// search to start, none per line. Valid while the buffer is not changed.
class LineCursor {
 public:
  // At line `index`; past the end when the buffer has no such line.
  LineCursor(const Buffer& buffer, std::size_t index);
  bool at_end() const { return index_ >= buffer_->line_count_; }
  std::size_t index() const { return index_; }
  // The line at the cursor; not past the end.
  std::string_view line() const { return chunk_->lines[row_]; }
  void next();
  // Moves on to line `index` (at or after the cursor's), passing whole chunks unread.
  void advance_to(std::size_t index);

 private:
  void enter_chunk();

  const Buffer* buffer_;
  std::size_t index_;
  std::size_t group_ = 0;
  std::size_t chunk_index_ = 0;
  std::size_t row_ = 0;
  const LineChunk* chunk_ = nullptr;
};

template <class F>
void Buffer::for_each_piece(F&& piece) const {
  if (loaded_text_) {
    piece(std::string_view(*loaded_text_));
    return;
  }
  const std::string_view separator = crlf_ ? "\r\n" : "\n";
  bool first = true;
  for (const GroupRef& group : groups_) {
    for (const ChunkRef& chunk : group->chunks) {
      for (const std::string& l : chunk->lines) {
        if (!first) piece(separator);
        first = false;
        piece(std::string_view(l));
      }
    }
  }
}

// The unit of undo and redo: a buffer clone that shares chunks, and the editor's
// cursor, anchor and revision at the time.
struct BufferSnapshot {
  Buffer buffer;
  BufferPos cursor;
  BufferPos anchor;
  std::uint64_t revision = 0;
  // Non-zero marks a snapshot its owner must find again exactly (an AI preview's).
  std::uint64_t token = 0;
};

// Character classes of word motions.
enum class CharClass : std::uint8_t { Whitespace = 0, Word = 1, Punctuation = 2 };

// White_Space: Whitespace; alphabetic, numeric or "_": Word; anything else: Punctuation.
CharClass char_class(char32_t c);

// Where `text` ends when written from `start` (CR LF counted as one line break).
BufferPos position_after(BufferPos start, std::string_view text);

// Every "\r\n" made "\n"; a lone "\r" stays.
std::string normalize_newlines(std::string_view text);

// Every tab made four spaces, as lines are laid out for display.
std::string expand_tabs(std::string_view text);

// Chunks of the lines, taking over the strings: one chunk for up to 256 lines, else
// chunks of 128 with the rest in the last.
std::vector<ChunkRef> chunk_lines(std::vector<std::string> lines);

}  // namespace text
