// Fuzzy scoring as a bounded alignment over characters.
#include "text/fuzzy.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <bit>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "text/unicode.h"

namespace text {

namespace {

constexpr std::size_t kCandidateCut = 96;
constexpr std::int32_t kUnreachable = -(1 << 30);

char32_t fold(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
}

// Decodes at most `limit` characters, with their case-folded forms beside them.
void decode_into(std::string_view text, std::size_t limit, std::vector<char32_t>& out,
                 std::vector<char32_t>& folded) {
  // ASCII first, without growing the vectors a character at a time: paths and labels
  // are mostly ASCII, and a ranked list decodes tens of thousands of them.
  const std::size_t fast = std::min(text.size(), limit);
  out.resize(fast);
  folded.resize(fast);
  std::size_t i = 0;
  for (; i < fast; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x80) break;
    out[i] = byte;
    folded[i] = fold(byte);
  }
  out.resize(i);
  folded.resize(i);
  while (i < text.size() && out.size() < limit) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      out.push_back(byte);
      folded.push_back(byte >= 'A' && byte <= 'Z' ? byte + 32 : byte);
      ++i;
      continue;
    }
    text::Decoded d = text::decode_at(text, i);
    out.push_back(d.code_point);
    folded.push_back(fold(d.code_point));
    i += d.length;
  }
}

bool alphanumeric(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return text::is_alphabetic(c) || text::is_numeric(c);
}

// Scratch space reused across calls on the same thread, so ranking a long list does not
// allocate per item.
struct Scratch {
  std::vector<char32_t> query, candidate, folded_query, folded_candidate;
  std::vector<std::int32_t> cells;
  std::vector<std::int32_t> links;
  std::vector<std::size_t> first, last;  // per query character, its earliest and latest place
};

Scratch& scratch() {
  thread_local Scratch s;
  return s;
}

}  // namespace

bool is_word_char(char32_t c) {
  return c == U'_' || alphanumeric(c);
}

bool all_word_chars(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    text::Decoded d = text::decode_at(text, i);
    if (!is_word_char(d.code_point)) return false;
    i += d.length;
  }
  return true;
}

std::int32_t boundary_bonus(const std::vector<char32_t>& candidate, std::size_t i) {
  if (i == 0) return 8;
  char32_t before = candidate[i - 1];
  switch (before) {
    case U' ':
    case U'(':
    case U'-':
    case U'.':
    case U'/':
    case U':':
    case U'<':
    case U'_':
      return 7;
    default:
      break;
  }
  // ASCII letters are told apart without the property tables: paths and labels are
  // mostly ASCII, and this runs for every matched character of every ranked candidate.
  const auto lower = [](char32_t c) {
    return c < 0x80 ? c >= U'a' && c <= U'z' : text::is_lowercase(c);
  };
  const auto upper = [](char32_t c) {
    return c < 0x80 ? c >= U'A' && c <= U'Z' : text::is_uppercase(c);
  };
  if (lower(before) && upper(candidate[i])) return 6;
  if (alphanumeric(before)) return 0;
  return 4;
}

namespace {

// The best end of the alignment of the decoded query against the decoded candidate in
// `s`. With `Links`, every row is kept with the column each cell came from, so that the
// positions can be traced back; without, two rows are enough.
template <bool Links>
std::optional<std::pair<std::int32_t, std::size_t>> align(Scratch& s) {
  const std::size_t m = s.query.size();
  const std::size_t n = s.candidate.size();

  // Query character t can sit only between its earliest place (the greedy match from the
  // front) and its latest one (from the back): cells outside never reach a full match.
  s.first.resize(m);
  s.last.resize(m);
  std::size_t pointer = 0;
  for (std::size_t v = 0; v < n && pointer < m; ++v)
    if (s.folded_candidate[v] == s.folded_query[pointer]) s.first[pointer++] = v;
  if (pointer < m) return std::nullopt;
  for (std::size_t v = n, t = m; t > 0;) {
    --v;
    if (s.folded_candidate[v] == s.folded_query[t - 1]) s.last[--t] = v;
  }

  s.cells.resize((Links ? m : 2) * n);
  if constexpr (Links) s.links.assign(m * n, -1);
  auto row = [&](std::size_t t) { return s.cells.data() + (Links ? t : t % 2) * n; };
  auto char_score = [&](std::size_t t, std::size_t v) {
    return 1 + boundary_bonus(s.candidate, v) + (s.candidate[v] == s.query[t] ? 1 : 0);
  };
  std::int32_t* first = row(0);
  std::fill(first, first + n, kUnreachable);
  for (std::size_t v = s.first[0]; v <= s.last[0]; ++v) {
    if (s.folded_candidate[v] != s.folded_query[0]) continue;
    first[v] = char_score(0, v) - static_cast<std::int32_t>(std::min<std::size_t>(v, 8) / 2);
  }
  for (std::size_t t = 1; t < m; ++t) {
    const std::int32_t* above = row(t - 1);
    std::int32_t* here = row(t);
    std::fill(here, here + n, kUnreachable);
    std::int32_t best = kUnreachable;
    std::int32_t best_column = -1;
    // The gaps from the row above that end before this row's first place.
    for (std::size_t c = s.first[t - 1]; c + 2 < s.first[t]; ++c) {
      if (above[c] > kUnreachable && above[c] + static_cast<std::int32_t>(c) > best) {
        best = above[c] + static_cast<std::int32_t>(c);
        best_column = static_cast<std::int32_t>(c);
      }
    }
    for (std::size_t v = s.first[t]; v <= s.last[t]; ++v) {
      if (v >= 2) {
        std::int32_t c = above[v - 2];
        if (c > kUnreachable && c + static_cast<std::int32_t>(v - 2) > best) {
          best = c + static_cast<std::int32_t>(v - 2);
          best_column = static_cast<std::int32_t>(v - 2);
        }
      }
      if (s.folded_candidate[v] != s.folded_query[t]) continue;
      std::int32_t score = kUnreachable;
      std::int32_t link = -1;
      if (above[v - 1] > kUnreachable) {
        score = above[v - 1] + 6;
        link = static_cast<std::int32_t>(v - 1);
      }
      if (best > kUnreachable) {
        std::int32_t gap = best - static_cast<std::int32_t>(v) - 2;
        if (gap > score) {
          score = gap;
          link = best_column;
        }
      }
      if (score <= kUnreachable) continue;
      here[v] = score + char_score(t, v);
      if constexpr (Links) s.links[t * n + v] = link;
    }
  }
  const std::int32_t* last = row(m - 1);
  std::int32_t end_score = kUnreachable;
  std::size_t end = 0;
  for (std::size_t v = s.first[m - 1]; v <= s.last[m - 1]; ++v) {
    if (last[v] > end_score) {
      end_score = last[v];
      end = v;
    }
  }
  if (end_score <= kUnreachable) return std::nullopt;
  std::int32_t prefix = 0;
  if (std::equal(s.query.begin(), s.query.end(), s.candidate.begin())) prefix = n == m ? 32 : 12;
  return std::pair{end_score - static_cast<std::int32_t>((n - m) / 3) + prefix, end};
}

// The score of candidate place `v` for a one-character query that matches there.
std::int32_t one_char_place(char query, std::string_view candidate, std::size_t v) {
  const char c = candidate[v];
  std::int32_t bonus = 8;
  if (v > 0) {
    const char before = candidate[v - 1];
    switch (before) {
      case ' ':
      case '(':
      case '-':
      case '.':
      case '/':
      case ':':
      case '<':
      case '_':
        bonus = 7;
        break;
      default:
        if (before >= 'a' && before <= 'z' && c >= 'A' && c <= 'Z') {
          bonus = 6;
        } else if ((before >= 'a' && before <= 'z') || (before >= 'A' && before <= 'Z') ||
                   (before >= '0' && before <= '9')) {
          bonus = 0;
        } else {
          bonus = 4;
        }
    }
  }
  return 1 + bonus + (c == query ? 1 : 0) -
         static_cast<std::int32_t>(std::min<std::size_t>(v, 8) / 2);
}

// What `align` gives for a query of one ASCII character, read straight from the bytes
// of a candidate whose characters the scorer reads are all ASCII (false otherwise): the
// alignment of one character is its best single place.
bool one_char_score(char query, std::string_view candidate, std::optional<std::int32_t>& out) {
  const std::size_t n = std::min(candidate.size(), kCandidateCut);
  const bool letter = (query >= 'a' && query <= 'z') || (query >= 'A' && query <= 'Z');
  // A letter matches in either case: the byte with 0x20 added is the small letter.
  const char wanted = letter ? static_cast<char>(query | 0x20) : query;
  const char fold = letter ? 0x20 : 0;
  std::int32_t best = kUnreachable;
  const char* data = candidate.data();
  std::size_t i = 0;
#ifdef __SSE2__
  const __m128i want = _mm_set1_epi8(wanted), with = _mm_set1_epi8(fold);
  for (; i + 16 <= n; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    if (_mm_movemask_epi8(bytes) != 0) return false;
    auto bits =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(bytes, with), want)));
    for (; bits; bits &= bits - 1)
      best = std::max(best, one_char_place(query, candidate, i + std::countr_zero(bits)));
  }
  if (i < n && n >= 16) {
    // The last sixteen bytes, those already looked at left out.
    const std::size_t from = n - 16;
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
    const unsigned fresh = ~0u << (i - from);
    if ((static_cast<unsigned>(_mm_movemask_epi8(bytes)) & fresh) != 0) return false;
    auto bits =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(bytes, with), want))) &
        fresh;
    for (; bits; bits &= bits - 1)
      best = std::max(best, one_char_place(query, candidate, from + std::countr_zero(bits)));
    i = n;
  }
#endif
  for (; i < n; ++i) {
    const auto c = static_cast<unsigned char>(data[i]);
    if (c >= 0x80) return false;
    if (static_cast<char>(c | static_cast<unsigned char>(fold)) == wanted)
      best = std::max(best, one_char_place(query, candidate, i));
  }
  if (best <= kUnreachable) {
    out = std::nullopt;
  } else {
    const std::int32_t prefix = data[0] == query ? (n == 1 ? 32 : 12) : 0;
    out = best - static_cast<std::int32_t>((n - 1) / 3) + prefix;
  }
  return true;
}

// Decodes both texts into the scratch space; false when the candidate is too short.
bool decode_pair(Scratch& s, std::string_view query, std::string_view candidate) {
  decode_into(query, kQueryCut, s.query, s.folded_query);
  decode_into(candidate, kCandidateCut, s.candidate, s.folded_candidate);
  return s.candidate.size() >= s.query.size();
}

}  // namespace

std::optional<FuzzyMatch> fuzzy_match(std::string_view query_text,
                                      std::string_view candidate_text) {
  Scratch& s = scratch();
  if (query_text.empty()) return FuzzyMatch{};
  if (!decode_pair(s, query_text, candidate_text)) return std::nullopt;
  auto found = align<true>(s);
  if (!found) return std::nullopt;
  const std::size_t m = s.query.size();
  const std::size_t n = s.candidate.size();
  FuzzyMatch result;
  result.score = found->first;
  result.positions.resize(m);
  result.positions[m - 1] = static_cast<std::uint32_t>(found->second);
  for (std::size_t t = m - 1; t > 0; --t)
    result.positions[t - 1] = static_cast<std::uint32_t>(s.links[t * n + result.positions[t]]);
  return result;
}

bool may_match(std::string_view query, std::string_view candidate) {
  // The scorer reads no more of the query than this either.
  query = query.substr(0, kQueryCut);
  // Outside ASCII case folding may join letters of different bytes: the scorer decides.
  const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
  if (!std::all_of(query.begin(), query.end(), ascii)) return true;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  size_t at = 0;
  for (char c : candidate) {
    if (at == query.size()) return true;
    if (!ascii(c)) return true;
    if (lower(c) == lower(query[at])) ++at;
  }
  return at == query.size();
}

std::optional<std::int32_t> fuzzy_score(std::string_view query, std::string_view candidate) {
  if (query.empty()) return 0;
  // One typed letter scores nearly every path of a project: the bytes suffice for it.
  std::optional<std::int32_t> one;
  if (query.size() == 1 && static_cast<unsigned char>(query[0]) < 0x80 &&
      one_char_score(query[0], candidate, one))
    return one;
  Scratch& s = scratch();
  if (!decode_pair(s, query, candidate)) return std::nullopt;
  auto found = align<false>(s);
  if (!found) return std::nullopt;
  return found->first;
}

}  // namespace text
