#include "lsp/json_write.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ORVANE_JSON_SSE2 1
#endif

#include "text/utf8.h"

namespace lsp {
namespace {

// True when one of the eight bytes of `word` is below 0x20, a quote or a backslash.
bool needs_escape(uint64_t word) {
  constexpr uint64_t ones = 0x0101010101010101ull;
  constexpr uint64_t highs = 0x8080808080808080ull;
  const auto has_zero = [&](uint64_t v) { return (v - ones) & ~v & highs; };
  // Bytes at 0x80 or above pass through; only the low seven bits are compared.
  const uint64_t low7 = word & ~highs;
  const uint64_t control = (low7 - ones * 0x20) & ~low7 & highs & ~word;
  return control | (has_zero(low7 ^ (ones * '"')) & ~word) |
         (has_zero(low7 ^ (ones * '\\')) & ~word);
}

// Where the first byte from `at` on that needs a look is (below 0x20, a quote, a
// backslash or at 0x80 and above), or the start of the last word that holds one; the
// end when there is none. A document is mostly such plain bytes, in lines of tens.
size_t skip_plain(std::string_view s, size_t at) {
#ifdef ORVANE_JSON_SSE2
  const __m128i space = _mm_set1_epi8(0x20), quote = _mm_set1_epi8('"'),
                backslash = _mm_set1_epi8('\\');
  while (at + 16 <= s.size()) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + at));
    // Compared as signed, bytes at 0x80 and above are below 0x20 too.
    const __m128i odd =
        _mm_or_si128(_mm_cmplt_epi8(v, space),
                     _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(odd));
    if (mask != 0) return at + static_cast<size_t>(std::countr_zero(mask));
    at += 16;
  }
#endif
  constexpr uint64_t highs = 0x8080808080808080ull;
  while (at + 8 <= s.size()) {
    uint64_t word;
    std::memcpy(&word, s.data() + at, 8);
    if ((word & highs) || needs_escape(word)) break;
    at += 8;
  }
  return at;
}

void append_escaped_byte(std::string& out, unsigned char c) {
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      break;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
  out.append(escaped, sizeof escaped);
}

// Appends the string's escaped bytes in one pass, runs that need no escape copied whole.
// A run of bytes at 0x80 or above goes out as it is when it is well-formed UTF-8, with
// U+FFFD for each invalid sequence otherwise: invalid sequences never take in an ASCII
// byte, so each such run stands alone, and a text cut at line endings gives the bytes of
// escaping it whole.
void append_string_piece(std::string& out, std::string_view s) {
  size_t run = 0;
  size_t at = 0;
  while (at < s.size()) {
    at = skip_plain(s, at);
    if (at >= s.size()) break;
    const auto c = static_cast<unsigned char>(s[at]);
    if (c >= 0x80) {
      size_t end = at + 1;
      while (end < s.size() && static_cast<unsigned char>(s[end]) >= 0x80) ++end;
      const std::string_view wide = s.substr(at, end - at);
      if (!text::is_valid_utf8(wide)) {
        out.append(s.data() + run, at - run);
        out += text::to_utf8_lossy(wide);
        run = end;
      }
      at = end;
      continue;
    }
    if (c < 0x20 || c == '"' || c == '\\') {
      out.append(s.data() + run, at - run);
      append_escaped_byte(out, c);
      run = at + 1;
    }
    ++at;
  }
  out.append(s.data() + run, s.size() - run);
}

void append_string(std::string& out, std::string_view s) {
  out += '"';
  append_string_piece(out, s);
  out += '"';
}

// The escaped lines of the chunks of the documents this thread last wrote: a document is
// sent whole on every change, and a change rewrites one chunk of it, or a few. An entry
// stands while its chunk lives unwritten; one not used by a whole write is dropped.
class EscapedChunks {
 public:
  // The chunk's lines, escaped and joined by `separator` (escaped). With `unkept`, a
  // chunk not kept yet is escaped there and not kept.
  const std::string& of(const text::ChunkRef& chunk, std::string_view separator,
                        std::string* unkept = nullptr) {
    if (unkept) {
      auto it = entries_.find(chunk.get());
      if (it != entries_.end() && current(it->second, chunk, separator)) {
        it->second.used = generation_;
        return it->second.escaped;
      }
      unkept->clear();
      escape_lines(*unkept, *chunk, separator);
      return *unkept;
    }
    Entry& e = entries_[chunk.get()];
    e.used = generation_;
    if (!current(e, chunk, separator)) {
      e.chunk = chunk;
      e.edits = chunk->edits;
      e.separator = std::string(separator);
      e.escaped.clear();
      escape_lines(e.escaped, *chunk, separator);
    }
    return e.escaped;
  }
  // After a document's write: what it did not use goes, once no other write used it.
  void end_write() {
    ++generation_;
    std::erase_if(entries_, [&](const auto& entry) {
      return entry.second.chunk.expired() || generation_ - entry.second.used > kKeptWrites;
    });
  }

 private:
  // Writes of other documents an entry outlives.
  static constexpr uint64_t kKeptWrites = 8;
  struct Entry {
    std::weak_ptr<text::LineChunk> chunk;
    uint64_t edits = 0;
    uint64_t used = 0;
    std::string separator;
    std::string escaped;
  };
  static bool current(const Entry& e, const text::ChunkRef& chunk, std::string_view separator) {
    return e.chunk.lock() == chunk && e.edits == chunk->edits && e.separator == separator;
  }
  static void escape_lines(std::string& out, const text::LineChunk& chunk,
                           std::string_view separator) {
    bool first = true;
    for (const std::string& line : chunk.lines) {
      if (!first) out += separator;
      first = false;
      append_string_piece(out, line);
    }
  }
  std::unordered_map<const text::LineChunk*, Entry> entries_;
  uint64_t generation_ = 0;
};

EscapedChunks& escaped_chunks() {
  thread_local EscapedChunks escaped;
  return escaped;
}

// Calls `piece` with each escaped chunk of a buffer held in chunks, joined by its line
// separator; `end` closes a whole write of it. Unless `keep`, chunks not kept already
// are escaped one at a time and not kept.
bool each_chunk_piece(const text::Buffer& buffer, bool end, bool keep,
                      const std::function<bool(std::string_view)>& piece) {
  EscapedChunks& escaped = escaped_chunks();
  std::string unkept;
  const std::string_view separator = buffer.crlf() ? "\\r\\n" : "\\n";
  bool first = true;
  bool going = true;
  for (const text::ChunkRef& chunk : buffer.chunks()) {
    if (!first && !piece(separator)) {
      going = false;
      break;
    }
    first = false;
    if (!piece(escaped.of(chunk, separator, keep ? nullptr : &unkept))) {
      going = false;
      break;
    }
  }
  if (end && keep) escaped.end_write();
  return going;
}

// Escapes `whole` a window at a time into `scratch`. A window ends before an ASCII byte,
// so no run of other bytes is split and the pieces are the bytes of escaping it whole.
bool each_window(std::string_view whole, size_t window, std::string& scratch,
                 const std::function<bool(std::string_view)>& piece) {
  for (size_t start = 0; start < whole.size();) {
    size_t end = std::min(whole.size(), start + std::max<size_t>(window, 1));
    while (end < whole.size() && static_cast<unsigned char>(whole[end]) >= 0x80) ++end;
    scratch.clear();
    append_string_piece(scratch, whole.substr(start, end - start));
    if (!piece(scratch)) return false;
    start = end;
  }
  return true;
}

constexpr size_t kCountWindow = size_t{256} << 10;

// Writes the text of `buffer` escaped, from the escaped chunks this thread keeps.
void append_buffer_text(std::string& out, const text::Buffer& buffer) {
  if (const std::string* whole = buffer.loaded_text()) {
    append_string_piece(out, *whole);
    return;
  }
  each_chunk_piece(buffer, true, true, [&](std::string_view piece) {
    out += piece;
    return true;
  });
}

// The node written from a buffer instead of from itself, when there is one.
struct Slot {
  const core::Json* at = nullptr;
  const text::Buffer* text = nullptr;  // none: the quotes are left empty
  size_t* gap = nullptr;               // where the text would go, then
};

void append_value(std::string& out, const core::Json& value, const Slot& slot) {
  if (&value == slot.at) {
    out += '"';
    if (slot.text) append_buffer_text(out, *slot.text);
    if (slot.gap) *slot.gap = out.size();
    out += '"';
    return;
  }
  switch (value.type()) {
    case core::Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, item] : value.items()) {
        if (!first) out += ',';
        first = false;
        append_string(out, key);
        out += ':';
        append_value(out, item, slot);
      }
      out += '}';
      return;
    }
    case core::Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const core::Json& item : value) {
        if (!first) out += ',';
        first = false;
        append_value(out, item, slot);
      }
      out += ']';
      return;
    }
    case core::Json::value_t::string:
      append_string(out, value.get_ref<const std::string&>());
      return;
    default:
      // Numbers, booleans and null: nlohmann's own spelling.
      out += value.dump();
      return;
  }
}

}  // namespace

void append_compact_json(std::string& out, const core::Json& value) {
  append_value(out, value, Slot{});
}

void append_compact_json(std::string& out, const core::Json& value, const core::Json& slot,
                         const text::Buffer& text) {
  append_value(out, value, Slot{&slot, &text});
}

size_t append_compact_json_around(std::string& out, const core::Json& value,
                                  const core::Json& slot) {
  size_t gap = out.size();
  append_value(out, value, Slot{&slot, nullptr, &gap});
  return gap;
}

size_t escaped_size(const text::Buffer& text, bool keep) {
  size_t size = 0;
  const auto count = [&](std::string_view piece) {
    size += piece.size();
    return true;
  };
  if (const std::string* whole = text.loaded_text()) {
    thread_local std::string scratch;
    each_window(*whole, kCountWindow, scratch, count);
    if (scratch.capacity() > 2 * kCountWindow) std::string().swap(scratch);
  } else {
    each_chunk_piece(text, false, keep, count);
  }
  return size;
}

bool each_escaped_piece(const text::Buffer& text, size_t window,
                        const std::function<bool(std::string_view)>& piece, bool keep) {
  if (const std::string* whole = text.loaded_text()) {
    std::string scratch;
    return each_window(*whole, window, scratch, piece);
  }
  return each_chunk_piece(text, true, keep, piece);
}

}  // namespace lsp
