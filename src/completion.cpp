// Fuzzy scoring as a bounded alignment over characters, completion ranking, the buffer
// word list and the menu record's row bookkeeping.
#include "completion.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <unordered_map>

#include "unicode.h"

namespace completion {

namespace {

// Characters past this count are not decoded, so a query that could only match beyond them finds
// nothing, and the length penalty in align stops growing there.
constexpr std::size_t kCandidateCut = 96;
// Marks a cell that no alignment reaches. With candidates cut to 96 characters, real scores stay
// far above it, so a plain comparison tells the two apart.
constexpr std::int32_t kUnreachable = -(1 << 30);
constexpr gui::Duration kEnterTime = gui::milliseconds(170);
constexpr gui::Duration kLeaveTime = gui::milliseconds(150);
constexpr gui::Duration kHighlightSlide = gui::milliseconds(110);
constexpr std::size_t kWordLines = 30000;
constexpr std::size_t kWordLimit = 4001;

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
  // Drops the slots past the first non-ASCII byte, which were sized but not written. For a
  // two-character text of "a" and a two-byte letter, three slots shrink to one and the loop below
  // appends the second.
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
    unicode::Decoded d = unicode::decode_at(text, i);
    out.push_back(d.code_point);
    // Folding maps one code point to one code point, so both vectors keep the same length and one
    // index serves both.
    folded.push_back(fold(d.code_point));
    i += d.length;
  }
}

bool alphanumeric(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return unicode::is_alphabetic(c) || unicode::is_numeric(c);
}

// Scratch space reused across calls on the same thread, so ranking a long list does not
// allocate per item.
struct Scratch {
  std::vector<char32_t> query, candidate, folded_query, folded_candidate;
  // Scores by query row and candidate column. `links`, filled only by align<true>, has the same
  // layout and holds the column of the previous query character, or -1.
  std::vector<std::int32_t> cells;
  std::vector<std::int32_t> links;
  std::vector<std::size_t> first, last;  // per query character, its earliest and latest place
};

// The next scoring call on the thread overwrites the contents, so results must be copied out
// first, as fuzzy_match does with its positions.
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
    unicode::Decoded d = unicode::decode_at(text, i);
    if (!is_word_char(d.code_point)) return false;
    i += d.length;
  }
  return true;
}

// Rates how well character `i` starts a word: in "src/main" the "m" gets 7, in "fooBar" the "B"
// gets 6 and the "a" after it 0. A character after other punctuation, such as a comma, gets 4.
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
    return c < 0x80 ? c >= U'a' && c <= U'z' : unicode::is_lowercase(c);
  };
  const auto upper = [](char32_t c) {
    return c < 0x80 ? c >= U'A' && c <= U'Z' : unicode::is_uppercase(c);
  };
  // Has to come before the alphanumeric test, which a lowercase letter also passes and which would
  // give 0.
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
  // The query must not be empty, since row 0 and row m - 1 are used unconditionally, and n must be
  // at least m. The callers and decode_pair see to both.
  const std::size_t m = s.query.size();
  const std::size_t n = s.candidate.size();

  // Query character t can sit only between its earliest place (the greedy match from the
  // front) and its latest one (from the back): cells outside never reach a full match.
  s.first.resize(m);
  s.last.resize(m);
  // For the query "ab" in "aabb" the two passes give first = {0, 2} and last = {1, 3}.
  std::size_t pointer = 0;
  for (std::size_t v = 0; v < n && pointer < m; ++v)
    if (s.folded_candidate[v] == s.folded_query[pointer]) s.first[pointer++] = v;
  if (pointer < m) return std::nullopt;
  // `v` cannot run below zero: the forward pass has just shown that a full match exists, so the
  // backward one finds a place for each query character.
  for (std::size_t v = n, t = m; t > 0;) {
    --v;
    if (s.folded_candidate[v] == s.folded_query[t - 1]) s.last[--t] = v;
  }

  // Old cell values may remain here, as each row is filled with kUnreachable before it is used.
  // With two rows, row t takes the place of row t - 2, which is no longer read.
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
    // Characters skipped before the first match cost half a point each, rounded down, up to 4. The
    // query "b" in "foo_bar" matches at 4 and gets 1 + 7 + 1 - 2 = 7.
    first[v] = char_score(0, v) - static_cast<std::int32_t>(std::min<std::size_t>(v, 8) / 2);
  }
  // Cell (t, v) is the best score with query character t placed at v. It extends row t - 1 either
  // from v - 1, which earns 6, or across a gap from an earlier column c, which costs v - c + 2.
  for (std::size_t t = 1; t < m; ++t) {
    const std::int32_t* above = row(t - 1);
    std::int32_t* here = row(t);
    std::fill(here, here + n, kUnreachable);
    // Holds the largest above[c] + c so far. As the gap's cost is linear, subtracting v + 2 later
    // gives the right score for any v, and the row needs one pass rather than a search per cell.
    std::int32_t best = kUnreachable;
    std::int32_t best_column = -1;
    // The gaps from the row above that end before this row's first place.
    for (std::size_t c = s.first[t - 1]; c + 2 < s.first[t]; ++c) {
      // Stops short of first[t] - 2 because the main loop adds that column itself. With places
      // starting at 0 above and 5 here, columns 0 to 2 are taken now and column 3 at v = 5.
      if (above[c] > kUnreachable && above[c] + static_cast<std::int32_t>(c) > best) {
        best = above[c] + static_cast<std::int32_t>(c);
        best_column = static_cast<std::int32_t>(c);
      }
    }
    for (std::size_t v = s.first[t]; v <= s.last[t]; ++v) {
      // Runs before the mismatch test below, so that columns where this character does not match
      // still feed `best` for later ones. The guard keeps v - 2 from wrapping.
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
      // `v` is at least t, and t at least 1, so v - 1 is a valid column.
      if (above[v - 1] > kUnreachable) {
        score = above[v - 1] + 6;
        link = static_cast<std::int32_t>(v - 1);
      }
      if (best > kUnreachable) {
        std::int32_t gap = best - static_cast<std::int32_t>(v) - 2;
        // On a tie the adjacent placement stays.
        if (gap > score) {
          score = gap;
          link = best_column;
        }
      }
      // Adding to kUnreachable would lift the cell above the marker and make it look reachable to
      // the next row.
      if (score <= kUnreachable) continue;
      here[v] = score + char_score(t, v);
      if constexpr (Links) s.links[t * n + v] = link;
    }
  }
  const std::int32_t* last = row(m - 1);
  std::int32_t end_score = kUnreachable;
  std::size_t end = 0;
  // The strict comparison keeps the earliest end among equal scores.
  for (std::size_t v = s.first[m - 1]; v <= s.last[m - 1]; ++v) {
    if (last[v] > end_score) {
      end_score = last[v];
      end = v;
    }
  }
  if (end_score <= kUnreachable) return std::nullopt;
  std::int32_t prefix = 0;
  // The prefix must match in case too. "foo" against "foobar" scores 26 for its letters, loses 1
  // for length and gains 12, making 37; against "foo" it makes 26 + 32 = 58.
  if (std::equal(s.query.begin(), s.query.end(), s.candidate.begin())) prefix = n == m ? 32 : 12;
  return std::pair{end_score - static_cast<std::int32_t>((n - m) / 3) + prefix, end};
}

// Decodes both texts into the scratch space; false when the candidate is too short.
bool decode_pair(Scratch& s, std::string_view query, std::string_view candidate) {
  decode_into(query, kQueryCut, s.query, s.folded_query);
  decode_into(candidate, kCandidateCut, s.candidate, s.folded_candidate);
  return s.candidate.size() >= s.query.size();
}

}  // namespace

// The positions are character indexes into the decoded candidate, not byte offsets: behind a
// two-byte letter, the next character is at 1. An empty query matches with no positions.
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
  // Walks back from the end column: the link in row t names the column of character t - 1, so the
  // positions come out in increasing order.
  for (std::size_t t = m - 1; t > 0; --t)
    result.positions[t - 1] = static_cast<std::uint32_t>(s.links[t * n + result.positions[t]]);
  return result;
}

// A cheap test to run before the scorer. False means fuzzy_score would find nothing; true only
// means it might, since the candidate's length cut is not applied here.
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
    // The Kelvin sign, for one, folds to "k", so bytes alone cannot rule out a match from here on.
    if (!ascii(c)) return true;
    if (lower(c) == lower(query[at])) ++at;
  }
  return at == query.size();
}

// Gives the same score as fuzzy_match, from the same recurrence, but keeps only two rows and
// builds no positions.
std::optional<std::int32_t> fuzzy_score(std::string_view query, std::string_view candidate) {
  Scratch& s = scratch();
  if (query.empty()) return 0;
  if (!decode_pair(s, query, candidate)) return std::nullopt;
  auto found = align<false>(s);
  if (!found) return std::nullopt;
  return found->first;
}

std::optional<CompletionMatch> match_item(std::string_view query, std::size_t index,
                                          const lsp::CompletionItem& item) {
  // With nothing typed every item scores 0, deprecated ones included, so compare_matches orders
  // them by its later keys.
  if (query.empty()) return CompletionMatch{{}, index, 0};
  std::optional<FuzzyMatch> filter = fuzzy_match(query, item.filter_text);
  if (!filter) return std::nullopt;
  CompletionMatch match{{}, index, filter->score - (item.deprecated ? 4 : 0)};
  // The filter text alone decides whether the item matches and how it scores. The label is aligned
  // only to get positions for display; if it does not match, the item stays with none.
  if (item.filter_text == item.label) {
    match.positions = std::move(filter->positions);
  } else if (std::optional<FuzzyMatch> label = fuzzy_match(query, item.label)) {
    match.positions = std::move(label->positions);
  }
  return match;
}

bool compare_matches(const std::vector<lsp::CompletionItem>& items, const CompletionMatch& a,
                     const CompletionMatch& b) {
  if (a.score != b.score) return a.score > b.score;
  const lsp::CompletionItem& x = items[a.index];
  const lsp::CompletionItem& y = items[b.index];
  if (x.preselect != y.preselect) return x.preselect;
  if (int c = x.sort_text.compare(y.sort_text); c != 0) return c < 0;
  if (x.label.size() != y.label.size()) return x.label.size() < y.label.size();
  return x.label < y.label;
}

std::vector<CompletionMatch> rank_items(const std::vector<lsp::CompletionItem>& items,
                                        std::string_view query) {
  std::vector<CompletionMatch> matches;
  matches.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i)
    if (auto match = match_item(query, i, items[i])) matches.push_back(std::move(*match));
  // Items equal in every key keep their order in `items`, which a stable sort guarantees.
  std::stable_sort(matches.begin(), matches.end(),
                   [&](const CompletionMatch& a, const CompletionMatch& b) {
                     return compare_matches(items, a, b);
                   });
  return matches;
}

std::vector<WordCount> buffer_words(const buffer::Buffer& buffer) {
  std::unordered_map<std::string, std::uint32_t> counts;
  const std::size_t lines = std::min(buffer.line_count(), kWordLines);
  for (std::size_t l = 0; l < lines; ++l) {
    std::string_view line = buffer.line(l).value_or(std::string_view());
    std::size_t i = 0;
    while (i < line.size()) {
      unicode::Decoded d = unicode::decode_at(line, i);
      if (!is_word_char(d.code_point)) {
        i += d.length;
        continue;
      }
      std::size_t start = i;
      std::size_t chars = 0;
      while (i < line.size()) {
        unicode::Decoded w = unicode::decode_at(line, i);
        if (!is_word_char(w.code_point)) break;
        i += w.length;
        ++chars;
      }
      // Of "foo_1 ab 9lives" only "foo_1" is counted: "ab" is too short and "9lives" starts with a
      // digit.
      if (chars >= 3 && !(line[start] >= '0' && line[start] <= '9'))
        ++counts[std::string(line.substr(start, i - start))];
    }
  }
  std::vector<WordCount> words(counts.begin(), counts.end());
  // Ties are ordered by text because the map's iteration order is unspecified. Sorting before the
  // cut makes it drop the rarest words.
  std::sort(words.begin(), words.end(), [](const WordCount& a, const WordCount& b) {
    if (a.second != b.second) return a.second > b.second;
    return a.first < b.first;
  });
  if (words.size() > kWordLimit) words.resize(kWordLimit);
  return words;
}

// ---- the menu ----

CompletionMenu CompletionMenu::create(buffer::BufferPos word_start,
                                      std::vector<lsp::CompletionItem> items,
                                      std::string_view query, bool incomplete, gui::Instant now) {
  CompletionMenu menu;
  menu.items = std::move(items);
  menu.word_start = word_start;
  menu.is_incomplete = incomplete;
  menu.opened_at = now;
  std::optional<std::size_t> preselected;
  for (CompletionMatch& match : rank_items(menu.items, query)) {
    // The size before the push is the row this entry will get. The best-ranked preselected item is
    // chosen even when it is not in row 0.
    if (!preselected && menu.items[match.index].preselect) preselected = menu.entries.size();
    menu.entries.push_back({RowState::shown(), std::move(match.positions), match.index});
  }
  menu.selected = preselected.value_or(0);
  menu.follow_selection();
  return menu;
}

void CompletionMenu::set_items(std::vector<lsp::CompletionItem> new_items, std::string_view query,
                               bool incomplete) {
  std::optional<std::string> label;
  // The label is copied because the item pointer leads into `items` or `resolved`, both replaced
  // below. Item indexes mean nothing in the new list, so the selection is found again by label.
  if (const lsp::CompletionItem* item = selected_item()) label = item->label;
  items = std::move(new_items);
  entries.clear();
  std::optional<std::size_t> found;
  for (CompletionMatch& match : rank_items(items, query)) {
    if (label && !found && items[match.index].label == *label) found = entries.size();
    entries.push_back({RowState::shown(), std::move(match.positions), match.index});
  }
  selected = found.value_or(0);
  is_incomplete = incomplete;
  // Keyed by item index, so old entries would otherwise stand in for unrelated new items.
  resolved.clear();
  follow_selection();
}

void CompletionMenu::refilter(std::string_view query, gui::Instant now) {
  std::optional<std::size_t> remembered = selected_index();
  std::vector<CompletionMatch> ranked = rank_items(items, query);
  // Indexed by item: flat tables are cheaper than hashing on every keystroke.
  std::vector<char> kept(items.size(), 0);
  for (const CompletionMatch& m : ranked) kept[m.index] = 1;
  // These pointers lead into `entries`, which therefore must not change until the new rows are
  // built.
  std::vector<const CompletionEntry*> visible(items.size(), nullptr);
  bool any_visible = false;
  for (const CompletionEntry& e : entries) {
    if (e.state.is_leaving()) continue;
    visible[e.item] = &e;
    any_visible = true;
  }

  std::vector<std::pair<std::size_t, CompletionEntry>> carried;
  for (std::size_t p = 0; p < entries.size(); ++p) {
    const CompletionEntry& e = entries[p];
    if (e.state.is_leaving()) {
      // A row already leaving keeps its start time. If its item matches again the row is dropped
      // here, as the ranked list brings a new one and the item would appear twice.
      if (!kept[e.item]) carried.emplace_back(p, e);
    } else if (!kept[e.item]) {
      CompletionEntry leaving = e;
      leaving.state = RowState::leaving(now);
      carried.emplace_back(p, std::move(leaving));
    }
  }
  std::vector<CompletionEntry> rows;
  rows.reserve(ranked.size() + carried.size());
  for (CompletionMatch& m : ranked) {
    RowState state = RowState::shown();
    if (const CompletionEntry* was = visible[m.index]) {
      // Keeps the original start time, so that typing on does not restart the animation.
      if (was->state.kind == RowState::Kind::Entering) state = was->state;
    } else if (any_visible) {
      state = RowState::entering(now);
    }
    rows.push_back({state, std::move(m.positions), m.index});
  }
  // Inserting in ascending old position puts leaving rows back in place: from A B C D with B and D
  // leaving, A C becomes A B C and then A B C D. The clamp covers a list that has become shorter.
  for (auto& [p, entry] : carried)
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(std::min(p, rows.size())),
                std::move(entry));
  entries = std::move(rows);

  // `selected` counts only rows that are not leaving, so the remembered item has to be turned back
  // into such a count.
  selected = 0;
  if (remembered && kept[*remembered]) {
    std::size_t k = 0;
    for (const CompletionEntry& e : entries) {
      if (e.state.is_leaving()) continue;
      if (e.item == *remembered) {
        selected = k;
        break;
      }
      ++k;
    }
  }
  std::size_t count = visible_count();
  scroll_top = std::min(scroll_top, count > 0 ? count - 1 : 0);
  follow_selection();
}

// Returns true while another frame is needed. Removing leaving rows does not disturb `selected`,
// which does not count them.
bool CompletionMenu::advance(gui::Instant now) {
  std::erase_if(entries, [&](const CompletionEntry& e) {
    return e.state.is_leaving() && now - e.state.since >= kLeaveTime;
  });
  bool animating = false;
  for (CompletionEntry& e : entries) {
    if (e.state.kind == RowState::Kind::Entering && now - e.state.since >= kEnterTime)
      e.state = RowState::shown();
    if (e.state.kind != RowState::Kind::Shown) animating = true;
  }
  if (highlight_moved_at && now - *highlight_moved_at >= kHighlightSlide)
    highlight_moved_at.reset();
  return animating || highlight_moved_at.has_value();
}

std::optional<std::size_t> CompletionMenu::selected_index() const {
  std::size_t k = 0;
  for (const CompletionEntry& e : entries) {
    if (e.state.is_leaving()) continue;
    if (k == selected) return e.item;
    ++k;
  }
  return std::nullopt;
}

// Prefers the resolved form of the item. The pointer holds only until `items` or `resolved`
// changes, and is null when no row is selected.
const lsp::CompletionItem* CompletionMenu::selected_item() const {
  std::optional<std::size_t> index = selected_index();
  if (!index) return nullptr;
  if (auto it = resolved.find(*index); it != resolved.end()) return &it->second;
  return &items[*index];
}

std::size_t CompletionMenu::visible_count() const {
  return static_cast<std::size_t>(
      std::count_if(entries.begin(), entries.end(),
                    [](const CompletionEntry& e) { return !e.state.is_leaving(); }));
}

// Scrolls no further than needed: a selection above the window becomes its first row, one below it
// its last.
void CompletionMenu::follow_selection() {
  if (selected < scroll_top) {
    scroll_top = selected;
  } else if (selected >= scroll_top + kMenuRows) {
    scroll_top = selected - (kMenuRows - 1);
  }
}

}  // namespace completion
