#include "ai/tools/line_matcher.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#ifdef __x86_64__
#include <immintrin.h>
#endif

#include "core/split.h"

namespace ai::tools {
namespace {

constexpr int64_t kMaxProgramBytes = int64_t{4} << 20;
// Shorter pieces would stop the scan too often to be worth it.
constexpr size_t kMinNeedle = 3;
// Past this many pieces, one search for each costs more than the expression itself.
constexpr size_t kMaxPieces = 8;

re2::RE2::Options options_for(bool case_sensitive) {
  re2::RE2::Options options;
  options.set_case_sensitive(case_sensitive);
  options.set_max_mem(kMaxProgramBytes);
  options.set_log_errors(false);
  return options;
}

bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// How common a byte is in code and prose, higher for more common: the bytes of a large
// tree of C and C++ headers, letters folded, most common first. Capitals and bytes not
// listed count as rare.
int commonness(char c) {
  static constexpr std::string_view kMostCommonFirst =
      " etsn_iroaclpd\nfumh*g)(,kvbyx/0-;#.1\tw:2'5=9<3>q\"6z{}48&\\j7[";
  const size_t at = kMostCommonFirst.find(c);
  return at == std::string_view::npos ? 0 : static_cast<int>(kMostCommonFirst.size() - at);
}

// Whether a byte outside ASCII lies in [from, to) of `text`, both clamped to its end.
bool any_high(std::string_view text, size_t from, size_t to) {
  to = std::min(to, text.size());
  return from < to && next_non_ascii(text.substr(0, to), from) != std::string_view::npos;
}

// True when the pattern may use something whose meaning differs between one line alone
// and a line inside the whole text (text anchors, any byte, a flag group that could turn
// multi-line mode off).
bool needs_line_by_line(std::string_view pattern) {
  for (size_t i = 0; i + 1 < pattern.size(); ++i) {
    if (pattern[i] == '\\') {
      char next = pattern[i + 1];
      if (next == 'A' || next == 'z' || next == 'C') return true;
      ++i;
    } else if (pattern[i] == '(' && pattern[i + 1] == '?') {
      for (size_t k = i + 2; k < pattern.size() && pattern[k] != ')' && pattern[k] != ':'; ++k)
        if (pattern[k] == 'm') return true;
    }
  }
  return false;
}

// `text` with every "\r\n" turned into "\n", so each line reads as split_lines gives it.
std::string_view without_crlf(std::string_view text, std::string& buffer) {
  size_t first = text.find("\r\n");
  if (first == std::string_view::npos) return text;
  buffer.assign(text.substr(0, first));
  for (size_t i = first; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) buffer += text[i];
  return buffer;
}

// Moves `number` from the line that starts at `pos` to the line that holds `at`, and
// gives that line.
std::string_view line_at(std::string_view text, size_t pos, size_t at, uint64_t& number) {
  size_t start = pos;
  for (const char* p = text.data() + pos;
       (p = static_cast<const char*>(std::memchr(p, '\n', text.data() + at - p))); ++p) {
    ++number;
    start = static_cast<size_t>(p - text.data()) + 1;
  }
  size_t end = text.find('\n', at);
  if (end == std::string_view::npos) end = text.size();
  return text.substr(start, end - start);
}

// The line that holds `at`, which lies at or after `pos`, a line's start.
std::string_view line_around(std::string_view text, size_t pos, size_t at) {
  const void* before = ::memrchr(text.data() + pos, '\n', at - pos);
  const size_t start =
      before ? static_cast<size_t>(static_cast<const char*>(before) - text.data()) + 1 : pos;
  size_t end = text.find('\n', at);
  if (end == std::string_view::npos) end = text.size();
  return text.substr(start, end - start);
}

// The line breaks in [from, to), sixteen bytes at a time.
uint64_t line_breaks(std::string_view text, size_t from, size_t to) {
  uint64_t n = 0;
  const char* data = text.data();
  size_t i = from;
#ifdef __SSE2__
  const __m128i newline = _mm_set1_epi8('\n');
  for (; i + 16 <= to; i += 16)
    n += static_cast<uint64_t>(__builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i)), newline)))));
#endif
  for (; i < to; ++i) n += data[i] == '\n';
  return n;
}

size_t end_of(std::string_view text, std::string_view line) {
  return static_cast<size_t>(line.data() - text.data()) + line.size();
}

// The and-or formula over plain pieces that every match of the pattern satisfies, and
// those pieces (lower-cased), when there are a few of them; none when some match needs
// no piece at all.
std::shared_ptr<re2::FilteredRE2> piece_filter(std::string_view pattern, bool case_sensitive,
                                               std::vector<std::string>& pieces) {
  auto filter = std::make_shared<re2::FilteredRE2>(static_cast<int>(kMinNeedle));
  int id = 0;
  if (filter->Add(pattern, options_for(case_sensitive), &id) != re2::RE2::NoError) return nullptr;
  filter->Compile(&pieces);
  std::vector<int> passed;
  filter->AllPotentials({}, &passed);
  if (!passed.empty() || pieces.empty() || pieces.size() > kMaxPieces) return nullptr;
  return filter;
}

// The pieces whose places make the lines worth a look. When a match cannot do without
// some piece, only the longest such piece (the rarest, most likely); else every piece.
std::vector<size_t> trigger_pieces(const re2::FilteredRE2& filter,
                                   const std::vector<LiteralFinder>& pieces) {
  std::optional<size_t> needed;
  std::vector<int> others, passed;
  for (size_t i = 0; i < pieces.size(); ++i) {
    others.clear();
    for (size_t j = 0; j < pieces.size(); ++j)
      if (j != i) others.push_back(static_cast<int>(j));
    filter.AllPotentials(others, &passed);
    if (passed.empty() && (!needed || pieces[i].needle().size() > pieces[*needed].needle().size()))
      needed = i;
  }
  if (needed) return {*needed};
  std::vector<size_t> all(pieces.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  return all;
}

}  // namespace

// The first place at or after `from` of a byte outside ASCII, or npos.
size_t next_non_ascii(std::string_view text, size_t from) {
  const char* data = text.data();
  size_t i = from;
#ifdef __SSE2__
  for (; i + 16 <= text.size(); i += 16) {
    auto bits = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i))));
    if (bits) return i + static_cast<size_t>(__builtin_ctz(bits));
  }
#endif
  for (; i < text.size(); ++i)
    if (static_cast<unsigned char>(data[i]) >= 0x80) return i;
  return std::string_view::npos;
}

std::optional<LiteralFinder> LiteralFinder::for_pattern(std::string_view pattern,
                                                        bool case_sensitive) {
  if (pattern.find_first_of("\\.+*?()|[]{}^$") != std::string_view::npos) return std::nullopt;
  std::optional<LiteralFinder> finder = for_literal(pattern, case_sensitive);
  if (!finder || finder->needle_.size() < kMinNeedle) return std::nullopt;
  return finder;
}

std::optional<LiteralFinder> LiteralFinder::for_literal(std::string_view pattern,
                                                        bool case_sensitive) {
  LiteralFinder finder;
  finder.fold_ = !case_sensitive;
  if (case_sensitive) {
    finder.needle_ = pattern;
  } else {
    // Ignoring case, "k" also matches the Kelvin sign and "s" the long s, and other
    // letters may fold to characters of other lengths: take the longest run of ASCII
    // characters whose only case partners are ASCII.
    size_t best_start = 0, best_len = 0, start = 0;
    for (size_t i = 0; i <= pattern.size(); ++i) {
      bool plain = i < pattern.size() && static_cast<unsigned char>(pattern[i]) < 0x80 &&
                   pattern[i] != 'k' && pattern[i] != 'K' && pattern[i] != 's' && pattern[i] != 'S';
      if (plain) continue;
      if (i - start > best_len) {
        best_start = start;
        best_len = i - start;
      }
      start = i + 1;
    }
    finder.needle_ = pattern.substr(best_start, best_len);
    for (char& c : finder.needle_)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (finder.needle_.empty()) return std::nullopt;
  finder.choose_probes();
  return finder;
}

LiteralFinder LiteralFinder::for_text(std::string text, bool fold) {
  LiteralFinder finder;
  finder.needle_ = std::move(text);
  finder.fold_ = fold;
  finder.choose_probes();
  return finder;
}

void LiteralFinder::choose_probes() {
  const size_t m = needle_.size();
  if (m == 0) return;
  const auto rarer = [&](size_t a, size_t b) {
    return commonness(needle_[a]) < commonness(needle_[b]);
  };
  size_t rarest = 0;
  for (size_t k = 1; k < m; ++k)
    if (rarer(k, rarest)) rarest = k;
  // The other: the rarest byte unlike that one (two alike would agree at the same places);
  // where every byte is alike, the piece's other end.
  std::optional<size_t> other;
  for (size_t k = 0; k < m; ++k)
    if (needle_[k] != needle_[rarest] && (!other || rarer(k, *other))) other = k;
  if (!other) other = rarest == m - 1 ? 0 : m - 1;
  near_ = std::min(rarest, *other);
  far_ = std::max(rarest, *other);
}

size_t LiteralFinder::first_candidate(const char* at, std::uint64_t bits) const {
  for (; bits; bits &= bits - 1) {
    const auto place = static_cast<size_t>(__builtin_ctzll(bits));
    if (matches_at(at + place)) return place;
  }
  return std::string_view::npos;
}

bool LiteralFinder::matches_at(const char* at) const {
  for (size_t j = 0; j < needle_.size(); ++j) {
    char c = at[j];
    if (fold_ && is_letter(needle_[j])) c = static_cast<char>(c | 0x20);
    if (c != needle_[j]) return false;
  }
  return true;
}

size_t LiteralFinder::find(std::string_view text, size_t from) const {
  return find_noting<false>(text, from, nullptr);
}

size_t LiteralFinder::find(std::string_view text, size_t from, bool& high) const {
  return find_noting<true>(text, from, &high);
}

#ifdef __x86_64__
// Where the processor has the wider vectors: 64 places a turn from `i`, as long as 64 are
// left; the place found, or npos with `i` at the first place not looked at, which the
// narrower turns take on from.
template <bool kNote>
__attribute__((target("avx2"))) size_t LiteralFinder::wide_turns(std::string_view text, size_t& i,
                                                                 size_t last_start,
                                                                 bool* high) const {
  const char near = needle_[near_], far = needle_[far_];
  const __m256i want_near = _mm256_set1_epi8(near), want_far = _mm256_set1_epi8(far);
  const __m256i fold_near = _mm256_set1_epi8(fold_ && is_letter(near) ? 0x20 : 0);
  const __m256i fold_far = _mm256_set1_epi8(fold_ && is_letter(far) ? 0x20 : 0);
  __m256i seen = _mm256_setzero_si256();
  // Pointers of its own rather than `i` and the members, so that the loop keeps
  // everything in registers.
  const char* const data = text.data();
  const char* at = data + i;
  const char* const end = data + last_start + 1;
  const size_t near_at = near_, far_at = far_;
  size_t found = std::string_view::npos;
  // Most turns find no candidate: one test of both halves keeps the loop to its loads and
  // compares.
  for (; end - at >= 64; at += 64) {
    const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + near_at));
    const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + near_at + 32));
    const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + far_at));
    const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + far_at + 32));
    // The nearer loads of the turns in a row cover every byte from the first one's on.
    if constexpr (kNote) seen = _mm256_or_si256(seen, _mm256_or_si256(a0, a1));
    const __m256i low =
        _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a0, fold_near), want_near),
                         _mm256_cmpeq_epi8(_mm256_or_si256(b0, fold_far), want_far));
    const __m256i upper =
        _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a1, fold_near), want_near),
                         _mm256_cmpeq_epi8(_mm256_or_si256(b1, fold_far), want_far));
    const __m256i either = _mm256_or_si256(low, upper);
    if (_mm256_testz_si256(either, either)) continue;
    const std::uint64_t bits = static_cast<unsigned>(_mm256_movemask_epi8(low)) |
                               std::uint64_t{static_cast<unsigned>(_mm256_movemask_epi8(upper))}
                                   << 32;
    if (const size_t place = first_candidate(at, bits); place != std::string_view::npos) {
      found = static_cast<size_t>(at - data) + place;
      break;
    }
  }
  i = static_cast<size_t>(at - data);
  if constexpr (kNote) *high = *high || _mm256_movemask_epi8(seen) != 0;
  return found;
}
#endif

template <bool kNote>
size_t LiteralFinder::find_noting(std::string_view text, size_t from, bool* high) const {
  const size_t at = scan<kNote>(text, from, high);
  if constexpr (kNote) {
    // The blocks tell of the nearer compared byte of each place they look at: the bytes
    // before the first place's, and those of the piece found, or past the last place's,
    // are told here.
    const size_t m = needle_.size();
    const size_t tail = at != std::string_view::npos ? at
                        : text.size() >= m           ? text.size() - m + 1
                                                     : text.size();
    *high =
        *high || any_high(text, from, from + near_) ||
        any_high(text, std::max(from, tail), at != std::string_view::npos ? at + m : text.size());
  }
  return at;
}

template <bool kNote>
size_t LiteralFinder::scan(std::string_view text, size_t from, bool* high) const {
  const size_t m = needle_.size();
  const char* data = text.data();
  // The bytes of [at, text's end) looked at one by one, where no block went.
  const auto note_rest = [&](size_t at) {
    if constexpr (kNote)
      *high = *high || next_non_ascii(text, std::min(at, text.size())) != std::string_view::npos;
  };
  if (text.size() < m) {
    note_rest(from);
    return std::string_view::npos;
  }
  const size_t last_start = text.size() - m;
  size_t i = from;
#ifdef __x86_64__
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide) {
    if (const size_t at = wide_turns<kNote>(text, i, last_start, high);
        at != std::string_view::npos)
      return at;
  }
#endif
#ifdef __SSE2__
  // Compare two of the piece's bytes at 16 places at once; check the rest only where both
  // agree. The nearer bytes are also gathered to tell whether one lay outside ASCII.
  const char near = needle_[near_], far = needle_[far_];
  const __m128i want_near = _mm_set1_epi8(near), want_far = _mm_set1_epi8(far);
  const __m128i fold_near = _mm_set1_epi8(fold_ && is_letter(near) ? 0x20 : 0);
  const __m128i fold_far = _mm_set1_epi8(fold_ && is_letter(far) ? 0x20 : 0);
  __m128i seen = _mm_setzero_si128();
  const auto noted = [&](size_t at) {
    if constexpr (kNote) *high = *high || _mm_movemask_epi8(seen) != 0;
    return at;
  };
  // The places among the 16 from `at` where both bytes agree, one bit each.
  const auto candidates = [&](size_t at) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + near_));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + far_));
    if constexpr (kNote) seen = _mm_or_si128(seen, a);
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, fold_near), want_near),
                                        _mm_cmpeq_epi8(_mm_or_si128(b, fold_far), want_far))));
  };
  // The first candidate of `bits` (places counted from `at`) where the whole piece is.
  const auto first_match = [&](size_t at, unsigned bits) {
    // Most blocks of a short line have none: no call for those.
    if (bits == 0) return std::string_view::npos;
    const size_t place = first_candidate(data + at, bits);
    return place == std::string_view::npos ? place : at + place;
  };
  // Thirty-two places a turn; most turns find no candidate.
  for (; i + 32 <= last_start + 1; i += 32) {
    const unsigned bits = candidates(i) | candidates(i + 16) << 16;
    if (bits == 0) continue;
    if (const size_t at = first_match(i, bits); at != std::string_view::npos) return noted(at);
  }
  for (; i + 16 <= last_start + 1; i += 16)
    if (const size_t at = first_match(i, candidates(i)); at != std::string_view::npos)
      return noted(at);
  // The last places go in one block that ends where the text does, over places already
  // looked at, rather than one by one: a short line is most of its tail.
  if (i <= last_start && last_start + 1 >= 16) {
    const size_t at = last_start + 1 - 16;
    return noted(first_match(at, candidates(at) & ~((1u << (i - at)) - 1)));
  }
  noted(0);
#endif
  note_rest(i);
  for (; i <= last_start; ++i)
    if (matches_at(data + i)) return i;
  return std::string_view::npos;
}

std::optional<PieceFilter> PieceFilter::for_pattern(std::string_view pattern, bool case_sensitive) {
  std::vector<std::string> pieces;
  PieceFilter out;
  out.filter_ = piece_filter(pattern, case_sensitive, pieces);
  if (!out.filter_) return std::nullopt;
  for (std::string& piece : pieces) {
    for (char& c : piece)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    out.pieces_.push_back(LiteralFinder::for_text(std::move(piece), true));
  }
  out.triggers_ = trigger_pieces(*out.filter_, out.pieces_);
  return out;
}

bool PieceFilter::may_match(std::string_view line) const {
  if (next_non_ascii(line, 0) != std::string_view::npos) return true;
  for (size_t i : triggers_)
    if (pieces_[i].find(line, 0) != std::string_view::npos) return true;
  return false;
}

bool PieceFilter::allows(const std::vector<int>& held, std::vector<int>& passed) const {
  filter_->AllPotentials(held, &passed);
  return !passed.empty();
}

Result<LineMatcher> LineMatcher::compile(std::string_view pattern, bool case_sensitive) {
  LineMatcher matcher;
  matcher.line_ = std::make_shared<re2::RE2>(pattern, options_for(case_sensitive));
  if (!matcher.line_->ok()) return err("Invalid pattern: " + matcher.line_->error());
  matcher.literal_ = LiteralFinder::for_pattern(pattern, case_sensitive);
  if (!matcher.literal_) {
    matcher.filter_ = PieceFilter::for_pattern(pattern, case_sensitive);
    if (matcher.filter_) return matcher;
  }
  if (!matcher.literal_ && !needs_line_by_line(pattern)) {
    // Every line at once: "^" and "$" at line ends, and nothing ever matches "\n".
    re2::RE2::Options options = options_for(case_sensitive);
    options.set_never_nl(true);
    auto text = std::make_shared<re2::RE2>("(?m)(?:" + std::string(pattern) + ")", options);
    if (text->ok()) matcher.text_ = std::move(text);
  }
  return matcher;
}

void LineMatcher::each_match(std::string_view text,
                             const std::function<bool(uint64_t, std::string_view)>& found) {
  if (literal_) return scan_literal(without_crlf(text, buffer_), found);
  if (filter_) return scan_pieces(without_crlf(text, buffer_), found);
  if (text_) return scan_text(without_crlf(text, buffer_), found);
  uint64_t number = 0;
  for (std::string_view line : core::split_lines(text)) {
    ++number;
    if (re2::RE2::PartialMatch(line, *line_) && !found(number, line)) return;
  }
}

void LineMatcher::scan_literal(std::string_view text,
                               const std::function<bool(uint64_t, std::string_view)>& found) const {
  size_t pos = 0;
  uint64_t number = 1;
  for (size_t at;
       pos < text.size() && (at = literal_->find(text, pos)) != std::string_view::npos;) {
    std::string_view line = line_at(text, pos, at, number);
    if (re2::RE2::PartialMatch(line, *line_) && !found(number, line)) return;
    pos = end_of(text, line) + 1;
    ++number;
  }
}

std::vector<std::string> LineMatcher::pieces() const {
  std::vector<std::string> out;
  if (filter_)
    for (const LiteralFinder& piece : filter_->pieces()) out.push_back(piece.needle());
  return out;
}

// The pieces are lower-cased, so they are looked for with ASCII letters folded. That is
// lower-casing exactly only where a line is all ASCII: a line with any other byte goes
// to the expression whatever it holds.
void LineMatcher::scan_pieces(std::string_view text,
                              const std::function<bool(uint64_t, std::string_view)>& found) {
  const std::vector<LiteralFinder>& pieces = filter_->pieces();
  const std::vector<size_t>& triggers = filter_->triggers();
  next_.assign(triggers.size(), 0);
  for (size_t i = 0; i < triggers.size(); ++i) next_[i] = pieces[triggers[i]].find(text, 0);
  size_t other = next_non_ascii(text, 0);
  size_t pos = 0;
  // Lines are counted only up to a match: most lines looked at hold none.
  size_t counted = 0;
  uint64_t number = 1;  // that of the line that starts at `counted`
  while (pos < text.size()) {
    if (other < pos) other = next_non_ascii(text, pos);
    size_t at = other;
    for (size_t i = 0; i < triggers.size(); ++i) {
      if (next_[i] < pos) next_[i] = pieces[triggers[i]].find(text, pos);
      at = std::min(at, next_[i]);
    }
    if (at == std::string_view::npos) return;
    std::string_view line = line_around(text, pos, at);
    const bool maybe = other < end_of(text, line) || pieces_allow(line);
    if (maybe && re2::RE2::PartialMatch(line, *line_)) {
      const auto start = static_cast<size_t>(line.data() - text.data());
      number += line_breaks(text, counted, start);
      counted = start;
      if (!found(number, line)) return;
    }
    pos = end_of(text, line) + 1;
  }
}

bool LineMatcher::pieces_allow(std::string_view line) {
  held_.clear();
  const std::vector<LiteralFinder>& pieces = filter_->pieces();
  for (size_t i = 0; i < pieces.size(); ++i)
    if (pieces[i].find(line, 0) != std::string_view::npos) held_.push_back(static_cast<int>(i));
  return filter_->allows(held_, passed_);
}

void LineMatcher::scan_text(std::string_view text,
                            const std::function<bool(uint64_t, std::string_view)>& found) const {
  // A final line break starts no further line, so an empty match there is none.
  const bool phantom_end = text.empty() || text.back() == '\n';
  size_t pos = 0;
  uint64_t number = 1;
  re2::StringPiece match;
  while (pos <= text.size() &&
         text_->Match(text, pos, text.size(), re2::RE2::UNANCHORED, &match, 1)) {
    size_t at = static_cast<size_t>(match.data() - text.data());
    if (at == text.size() && phantom_end) return;
    std::string_view line = line_at(text, pos, at, number);
    if (!found(number, line)) return;
    pos = end_of(text, line) + 1;
    ++number;
  }
}

}  // namespace ai::tools
