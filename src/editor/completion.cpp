// Completion ranking on the fuzzy scorer, the buffer word list and the menu record's
// row bookkeeping.
#include "editor/completion.h"

#include <algorithm>
#include <unordered_map>

#include "text/fuzzy.h"
#include "text/unicode.h"

namespace editor::completion {

namespace {

// Turns a completion list and the typed text into menu rows, and keeps those rows in step as the
// text changes. Each item is matched and scored on its own, the matches are sorted, and the menu
// stores rows that refer to items by index. A row that stops matching stays in the list while it
// fades out, so selection and scroll count only the rows that are not leaving. Refiltering starts
// the fades, and advance must be called with later instants to finish them.
constexpr gui::Duration kEnterTime = gui::milliseconds(170);
constexpr gui::Duration kLeaveTime = gui::milliseconds(150);
constexpr gui::Duration kHighlightSlide = gui::milliseconds(110);
constexpr std::size_t kWordLines = 30000;
constexpr std::size_t kWordLimit = 4001;

}  // namespace

std::optional<CompletionMatch> match_item(std::string_view query, std::size_t index,
                                          const lsp::CompletionItem& item) {
  // An empty query keeps every item at score 0, even deprecated ones, so the order comes from the
  // tie-breaks alone.
  if (query.empty()) return CompletionMatch{{}, index, 0};
  std::optional<text::FuzzyMatch> filter = text::fuzzy_match(query, item.filter_text);
  if (!filter) return std::nullopt;
  // A deprecated item stays in the list but sinks: a filter score of 20 becomes 16 and is listed
  // after a 17.
  CompletionMatch match{{}, index, filter->score - (item.deprecated ? 4 : 0)};
  // Highlight positions index the label, so those of the filter text fit only when both strings
  // are equal. Otherwise the label is matched separately, and an item whose label does not match
  // is kept without highlights.
  if (item.filter_text == item.label) {
    match.positions = std::move(filter->positions);
  } else if (std::optional<text::FuzzyMatch> label = text::fuzzy_match(query, item.label)) {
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
  // Items that tie on every key compare as equal, and the stable sort leaves them in the order of
  // the incoming list.
  std::stable_sort(matches.begin(), matches.end(),
                   [&](const CompletionMatch& a, const CompletionMatch& b) {
                     return compare_matches(items, a, b);
                   });
  return matches;
}

std::vector<WordCount> buffer_words(const text::Buffer& buffer) {
  std::unordered_map<std::string, std::uint32_t> counts;
  const std::size_t lines = std::min(buffer.line_count(), kWordLines);
  for (std::size_t l = 0; l < lines; ++l) {
    std::string_view line = buffer.line(l).value_or(std::string_view());
    std::size_t i = 0;
    while (i < line.size()) {
      text::Decoded d = text::decode_at(line, i);
      if (!text::is_word_char(d.code_point)) {
        i += d.length;
        continue;
      }
      std::size_t start = i;
      std::size_t chars = 0;
      while (i < line.size()) {
        text::Decoded w = text::decode_at(line, i);
        if (!text::is_word_char(w.code_point)) break;
        i += w.length;
        ++chars;
      }
      // The length is counted in characters, so a two-character word that takes three bytes is
      // dropped. A run that starts with a digit, such as "3rd", is skipped whole because i has
      // already passed it.
      if (chars >= 3 && !(line[start] >= '0' && line[start] <= '9'))
        ++counts[std::string(line.substr(start, i - start))];
    }
  }
  std::vector<WordCount> words(counts.begin(), counts.end());
  // The hash map has no fixed order, so equal counts are ordered by word to give the same list
  // each time. Sorting before the cut means the rarest words are the ones dropped.
  std::sort(words.begin(), words.end(), [](const WordCount& a, const WordCount& b) {
    if (a.second != b.second) return a.second > b.second;
    return a.first < b.first;
  });
  if (words.size() > kWordLimit) words.resize(kWordLimit);
  return words;
}

// ---- the menu ----

CompletionMenu CompletionMenu::create(text::BufferPos word_start,
                                      std::vector<lsp::CompletionItem> items,
                                      std::string_view query, bool incomplete, gui::Instant now) {
  CompletionMenu menu;
  menu.items = std::move(items);
  menu.word_start = word_start;
  menu.is_incomplete = incomplete;
  menu.opened_at = now;
  std::optional<std::size_t> preselected;
  for (CompletionMatch& match : rank_items(menu.items, query)) {
    // The first preselected item in ranked order wins, even when a better match stands above it.
    // No row is leaving yet, so the entry position is also the selection number.
    if (!preselected && menu.items[match.index].preselect) preselected = menu.entries.size();
    menu.entries.push_back({RowState::shown(), std::move(match.positions), match.index});
  }
  menu.selected = preselected.value_or(0);
  menu.follow_selection();
  return menu;
}

void CompletionMenu::set_items(std::vector<lsp::CompletionItem> new_items, std::string_view query,
                               bool incomplete) {
  // The label is copied because selected_item points into items or resolved, and both are replaced
  // below.
  std::optional<std::string> label;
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
  // The resolved copies are keyed by index into the old items, so they would attach to the wrong
  // items in the new list.
  resolved.clear();
  follow_selection();
}

void CompletionMenu::refilter(std::string_view query, gui::Instant now) {
  // Read before the rows are rebuilt. An item index stays valid here because refiltering leaves
  // items unchanged.
  std::optional<std::size_t> remembered = selected_index();
  std::vector<CompletionMatch> ranked = rank_items(items, query);
  // Indexed by item: flat tables are cheaper than hashing on every keystroke.
  std::vector<char> kept(items.size(), 0);
  for (const CompletionMatch& m : ranked) kept[m.index] = 1;
  // These pointers refer to the old entries, which therefore must stay untouched until the new
  // rows are complete.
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
      // A row already leaving keeps its start time. If its item matches again, the leaving row is
      // dropped and the item gets a new row below.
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
      // A row still fading in keeps its start time, so fast typing does not restart the fade.
      if (was->state.kind == RowState::Kind::Entering) state = was->state;
    } else if (any_visible) {
      // Rows fade in only beside rows that were already visible; a menu with none shows its
      // matches at once.
      state = RowState::entering(now);
    }
    rows.push_back({state, std::move(m.positions), m.index});
  }
  // Leaving rows return to their old places, lowest first. With A B C D, where B and D leave, A C
  // becomes A B C and then A B C D.
  for (auto& [p, entry] : carried)
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(std::min(p, rows.size())),
                std::move(entry));
  entries = std::move(rows);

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
  // The list may have shrunk below the old scroll position, and an empty one must give 0 instead
  // of wrapping around.
  scroll_top = std::min(scroll_top, count > 0 ? count - 1 : 0);
  follow_selection();
}

bool CompletionMenu::advance(gui::Instant now) {
  // Removing these rows cannot shift the selection, since leaving rows are not counted in it.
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
    // With rows A, B leaving and C, a selection of 1 means C.
    if (k == selected) return e.item;
    ++k;
  }
  return std::nullopt;
}

// The pointer refers into items or resolved, so it must not be kept across set_items.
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

void CompletionMenu::follow_selection() {
  if (selected < scroll_top) {
    scroll_top = selected;
  } else if (selected >= scroll_top + kMenuRows) {
    // Scrolls just far enough: selecting row 15 from the top gives 15 - 11 = 4, so rows 4 to 15
    // show.
    scroll_top = selected - (kMenuRows - 1);
  }
}

}  // namespace editor::completion
