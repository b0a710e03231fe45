/*
 * Steps through UTF-8 text by character or grapheme cluster, classifies what it meets, and builds
 * trimming, splitting, case changes and visible escapes on those steps. The scanning loops advance
 * by the length `decode_at` or `decode_before` reports, which is at least one byte even for
 * malformed input, so they end. Cluster boundaries come from ICU break iterators kept per thread,
 * one for single lookups and another for whole walks. Pairs of ASCII bytes are settled without
 * ICU, and where ICU gives no boundary a step falls back to one decoded character.
 */
#include "text/unicode.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>

namespace text {

namespace {

bool is_ascii(unsigned char b) {
  return b < 0x80;
}

// The character break iterator of this thread; creating one costs far more than a use.
std::unique_ptr<icu::BreakIterator> make_grapheme_iterator() {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  // A failed creation yields null, which the users of the iterators answer with their
  // one-character fallback.
  return U_SUCCESS(status) ? std::move(it) : nullptr;
}

icu::BreakIterator* grapheme_iterator() {
  // Built on the thread's first call and kept until the thread ends. A null from a failed creation
  // is kept too, so it is not tried again. The iterator carries the text last set on it, so each
  // use must set its own text first.
  thread_local std::unique_ptr<icu::BreakIterator> iterator = make_grapheme_iterator();
  return iterator.get();
}

// The iterator of `each_grapheme`, apart from the one above, so that a walk's step may
// ask for a boundary of other text.
icu::BreakIterator* walk_iterator() {
  thread_local std::unique_ptr<icu::BreakIterator> iterator = make_grapheme_iterator();
  return iterator.get();
}

// Runs `step` on the grapheme iterator set to the UTF-8 text; UText's native indexes
// are byte offsets, so the boundaries come back as byte offsets.
template <class Step>
std::size_t with_graphemes(std::string_view text, std::size_t fallback, Step step) {
  icu::BreakIterator* it = grapheme_iterator();
  if (it == nullptr) return fallback;
  UErrorCode status = U_ZERO_ERROR;
  UText ut = UTEXT_INITIALIZER;
  utext_openUTF8(&ut, text.data(), static_cast<int64_t>(text.size()), &status);
  it->setText(&ut, status);
  int32_t boundary = U_SUCCESS(status) ? step(*it) : icu::BreakIterator::DONE;
  utext_close(&ut);
  // DONE stands both for an ICU error, where `step` was not run, and for a search that found no
  // boundary.
  return boundary == icu::BreakIterator::DONE ? fallback : static_cast<std::size_t>(boundary);
}

}  // namespace

// ICU's macro moves `i` past the character, and the length is the distance moved: for "é" (C3 A9)
// at offset 4, `i` goes from 4 to 6, giving 2. A malformed sequence makes `c` negative but still
// moves `i`, so the length is never 0.
Decoded decode_at(std::string_view text, std::size_t offset) {
  auto b = static_cast<unsigned char>(text[offset]);
  if (is_ascii(b)) return {b, 1};
  int32_t i = static_cast<int32_t>(offset);
  int32_t end = static_cast<int32_t>(text.size());
  UChar32 c;
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, end, c);
  if (c < 0) return {U'\uFFFD', static_cast<std::size_t>(i) - offset};
  return {static_cast<char32_t>(c), static_cast<std::size_t>(i) - offset};
}

// The mirror of `decode_at`: `i` moves back to the character's first byte, with 0 as the limit it
// may not pass. Offset 0 is not allowed, since the byte before `offset` is read at once.
Decoded decode_before(std::string_view text, std::size_t offset) {
  auto b = static_cast<unsigned char>(text[offset - 1]);
  if (is_ascii(b)) return {b, 1};
  int32_t i = static_cast<int32_t>(offset);
  UChar32 c;
  U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), 0, i, c);
  if (c < 0) return {U'\uFFFD', offset - static_cast<std::size_t>(i)};
  return {static_cast<char32_t>(c), offset - static_cast<std::size_t>(i)};
}

// The lead byte carries the length mark and the top bits, and each further byte carries six bits
// under 0x80. U+20AC takes the three-byte branch: 0xE0 | 0x2, 0x80 | 0x02 and 0x80 | 0x2C give E2
// 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool is_white_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool is_alphabetic(char32_t c) {
  // Setting bit 0x20 folds upper case onto lower, so one range serves both: 'A' (0x41) becomes 'a'
  // (0x61). The neighbours stay outside it: '@' becomes 0x60 and '[' becomes 0x7B.
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_numeric(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  // The general category becomes a single bit, tested against the three number categories at once,
  // so "½" and "Ⅷ" count as well as decimal digits.
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_ND_MASK | U_GC_NL_MASK | U_GC_NO_MASK)) !=
         0;
}

bool is_emoji_cluster(std::string_view cluster) {
  if (cluster.empty()) return false;
  const Decoded first = decode_at(cluster, 0);
  if (first.code_point >= 0x80 &&
      u_hasBinaryProperty(static_cast<UChar32>(first.code_point), UCHAR_EMOJI_PRESENTATION))
    return true;
  // The selector follows the character it changes, so the whole cluster is searched. A keycap such
  // as "1" with its selector starts with an ASCII digit and is recognised only here.
  return cluster.find("\uFE0F") != std::string_view::npos;
}

bool is_uppercase(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}

bool is_lowercase(char32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE);
}

std::size_t next_grapheme_boundary(std::string_view text, std::size_t offset) {
  // Two ASCII characters in a row never join into one cluster (a line holds no "\n",
  // and a lone "\r" stands alone), so most steps need no segmentation at all.
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // The end of the text counts as an ASCII neighbour. In "ab" the step from 0 gives 1 at once, but
  // an "e" followed by a combining accent has a non-ASCII byte after it and goes to ICU.
  if (is_ascii(at(offset)) && (offset + 1 == text.size() || is_ascii(at(offset + 1))) &&
      !(at(offset) == '\r' && offset + 1 < text.size() && at(offset + 1) == '\n')) {
    return offset + 1;
  }
  // Segmented from `offset` on, so a combining mark reached by itself is a cluster too.
  std::string_view rest = text.substr(offset);
  std::size_t first = decode_at(rest, 0).length;
  // Boundaries are relative to `rest`, so `offset` is added back. For "ae" plus a two-byte accent
  // at offset 1, the cluster ends at 3 within `rest`, giving 4.
  return offset +
         with_graphemes(rest, first, [](icu::BreakIterator& it) { return it.following(0); });
}

void each_grapheme(std::string_view text, std::size_t from,
                   const std::function<bool(std::size_t, std::size_t)>& each) {
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  icu::BreakIterator* it = nullptr;
  UText ut = UTEXT_INITIALIZER;
  bool opened = false;
  for (std::size_t start = from; start < text.size();) {
    std::size_t end = start + 1;
    // As in `next_grapheme_boundary`: two ASCII characters in a row never join.
    const bool plain = is_ascii(at(start)) && (end == text.size() || is_ascii(at(end))) &&
                       !(at(start) == '\r' && end < text.size() && at(end) == '\n');
    if (!plain) {
      // ICU is set up at the first cluster that needs it, so a wholly ASCII text never touches it.
      // The flag is set before the attempt, so a failure is not repeated for each cluster.
      if (!opened) {
        opened = true;
        UErrorCode status = U_ZERO_ERROR;
        utext_openUTF8(&ut, text.data(), static_cast<int64_t>(text.size()), &status);
        it = walk_iterator();
        if (it != nullptr) it->setText(&ut, status);
        if (U_FAILURE(status)) it = nullptr;
      }
      const int32_t boundary =
          it != nullptr ? it->following(static_cast<int32_t>(start)) : icu::BreakIterator::DONE;
      // The end must lie past `start`, or the walk would stand still; otherwise one decoded
      // character is the step. The iterator holds the whole text, so its boundary needs no shift.
      end = boundary == icu::BreakIterator::DONE || static_cast<std::size_t>(boundary) <= start
                ? start + decode_at(text, start).length
                : static_cast<std::size_t>(boundary);
    }
    // Leaves the loop rather than the function, so the text opened for ICU is still closed below.
    if (!each(start, end)) break;
    start = end;
  }
  if (opened) utext_close(&ut);
}

// Mirrors `next_grapheme_boundary`, looking at the two bytes before `offset`; a "\r\n" pair is
// left to ICU, which keeps it whole. The text is cut at `offset` but keeps its start, so the
// boundary found needs no shift.
std::size_t prev_grapheme_boundary(std::string_view text, std::size_t offset) {
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (is_ascii(at(offset - 1)) && (offset == 1 || is_ascii(at(offset - 2))) &&
      !(at(offset - 1) == '\n' && offset >= 2 && at(offset - 2) == '\r')) {
    return offset - 1;
  }
  std::size_t fallback = offset - decode_before(text, offset).length;
  return with_graphemes(text.substr(0, offset), fallback, [&](icu::BreakIterator& it) {
    return it.preceding(static_cast<int32_t>(offset));
  });
}

std::string_view trim_start(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    Decoded c = decode_at(text, i);
    if (!is_white_space(c.code_point)) break;
    i += c.length;
  }
  return text.substr(i);
}

std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    Decoded c = decode_before(text, end);
    if (!is_white_space(c.code_point)) break;
    end -= c.length;
  }
  return text.substr(0, end);
}

// The result is a view into `text`, not a copy, so it lives only as long as the text's bytes. For
// nothing but white space the first step leaves an empty view, which the second accepts.
std::string_view trim(std::string_view text) {
  return trim_end(trim_start(text));
}

bool is_blank(std::string_view text) {
  return trim_start(text).empty();
}

// `word_start` is npos between words. In "a  bc" the first space closes "a", the second changes
// nothing, and "bc" opens at 3. The views point into `text`.
std::vector<std::string_view> split_whitespace(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t word_start = std::string_view::npos;
  for (std::size_t i = 0; i < text.size();) {
    Decoded c = decode_at(text, i);
    bool space = is_white_space(c.code_point);
    if (space && word_start != std::string_view::npos) {
      words.push_back(text.substr(word_start, i - word_start));
      word_start = std::string_view::npos;
    } else if (!space && word_start == std::string_view::npos) {
      word_start = i;
    }
    i += c.length;
  }
  // A word that runs to the end has no white space after it to close it.
  if (word_start != std::string_view::npos) words.push_back(text.substr(word_start));
  return words;
}

namespace {

bool plain_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return is_ascii(static_cast<unsigned char>(c)); });
}

// Plain ASCII changes case the same in the root locale, and skips ICU's locale set-up,
// which costs the first frame close to a millisecond.
std::string ascii_case(std::string_view text, char from, char to) {
  std::string out(text);
  for (char& c : out)
    if (c >= from && c <= from + 25) c = static_cast<char>(c - from + to);
  return out;
}

}  // namespace

// The whole text is converted at once because a mapping can depend on neighbours, as the final
// sigma does. The result may differ in byte length from the input, so offsets into one do not fit
// the other.
std::string to_lower(std::string_view text) {
  if (plain_ascii(text)) return ascii_case(text, 'A', 'a');
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string to_upper(std::string_view text) {
  if (plain_ascii(text)) return ascii_case(text, 'a', 'A');
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toUpper(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

bool is_invisible(char32_t c) {
  // Line feed and tab are control characters by category, so they must be let through before the
  // switch.
  if (c == U'\n' || c == U'\t') return false;
  const auto cp = static_cast<UChar32>(c);
  switch (u_charType(cp)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return true;
    default:
      // Catches ignorable characters filed under other categories, such as variation selectors,
      // which are marks, and the Hangul filler, which is a letter.
      return u_hasBinaryProperty(cp, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) != 0;
  }
}

RevealedText reveal_invisible(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  RevealedText out;
  out.text.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Decoded d = decode_at(text, at);
    if (!is_invisible(d.code_point)) {
      // A malformed sequence reads as U+FFFD, which is drawn.
      if (d.code_point == U'\uFFFD')
        append_utf8(out.text, d.code_point);
      else
        out.text.append(text.substr(at, d.length));
      at += d.length;
      continue;
    }
    std::string digits;
    // Digits come out lowest first and are put in front, until the value is used up and there are
    // at least four: 0x7 gives "0007", 0xE0001 gives "E0001".
    for (char32_t v = d.code_point; v != 0 || digits.size() < 4; v >>= 4)
      digits.insert(digits.begin(), kHex[v & 0xF]);
    // Taken before the escape is appended, so the range covers the brackets and counts bytes of
    // the output. For "a" followed by U+200B it is 1 to 9. Input that already spells out such an
    // escape adds no range, which tells the two apart.
    const std::size_t start = out.text.size();
    out.text += "<U+" + digits + ">";
    out.escapes.emplace_back(start, out.text.size());
    at += d.length;
  }
  return out;
}

}  // namespace text
