// Completion ranking on the fuzzy scorer (text/fuzzy.h): which items of a completion
// list match the typed text, in which order they are listed, which label characters
// are highlighted, the word list that word completion draws from, and the open menu's
// record (rows with their enter and leave animations, selection, scroll). Pure and
// synchronous; the editor calls it on the UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gui/executor.h"
#include "lsp/completion.h"
#include "text/buffer.h"

namespace editor::completion {

// One kept item of a ranked list.
struct CompletionMatch {
  // Character indices into the item's label to highlight.
  std::vector<std::uint32_t> positions;
  std::size_t index = 0;
  std::int32_t score = 0;
};

// The match of one item, none when it is dropped.
std::optional<CompletionMatch> match_item(std::string_view query, std::size_t index,
                                          const lsp::CompletionItem& item);
// True when `a` is listed before `b`.
bool compare_matches(const std::vector<lsp::CompletionItem>& items, const CompletionMatch& a,
                     const CompletionMatch& b);
// The items that match the query, in listing order.
std::vector<CompletionMatch> rank_items(const std::vector<lsp::CompletionItem>& items,
                                        std::string_view query);

// A word of the buffer and how often it occurs.
using WordCount = std::pair<std::string, std::uint32_t>;
// The words of at most the first 30000 lines, most frequent first, at most 4001.
std::vector<WordCount> buffer_words(const text::Buffer& buffer);

// The state of one row of the menu: shown, fading in or fading out since an instant.
struct RowState {
  enum class Kind : std::uint8_t { Shown, Entering, Leaving };
  Kind kind = Kind::Shown;
  gui::Instant since{};
  bool operator==(const RowState&) const = default;
  static RowState shown() { return {}; }
  static RowState entering(gui::Instant at) { return {Kind::Entering, at}; }
  static RowState leaving(gui::Instant at) { return {Kind::Leaving, at}; }
  bool is_leaving() const { return kind == Kind::Leaving; }
};

// One row of the menu: its state, the label characters to highlight, the item's index.
struct CompletionEntry {
  RowState state;
  std::vector<std::uint32_t> positions;
  std::size_t item = 0;
};

// Rows the popup shows at once.
inline constexpr std::size_t kMenuRows = 12;

// The open completion menu of an editor.
struct CompletionMenu {
  std::vector<lsp::CompletionItem> items;
  std::vector<CompletionEntry> entries;
  gui::Instant opened_at{};
  float highlight_from = 0;
  std::optional<gui::Instant> highlight_moved_at;
  std::map<std::size_t, lsp::CompletionItem> resolved;
  text::BufferPos word_start;
  // Counted among the rows that are not leaving.
  std::size_t selected = 0;
  std::size_t scroll_top = 0;
  float highlight_pos = 0;
  bool is_incomplete = false;
  // The cursor when the items were asked for: their edit ranges were measured there.
  text::BufferPos request_cursor;

  static CompletionMenu create(text::BufferPos word_start, std::vector<lsp::CompletionItem> items,
                               std::string_view query, bool incomplete, gui::Instant now);
  // New items for the same word start: all rows shown, the selected label kept.
  void set_items(std::vector<lsp::CompletionItem> new_items, std::string_view query,
                 bool incomplete);
  // Ranks anew for the query: rows that stop matching leave, new ones enter.
  void refilter(std::string_view query, gui::Instant now);
  // Ends finished animations; true while something still animates.
  bool advance(gui::Instant now);
  // The selected item (its resolved copy when there is one), none past the rows.
  const lsp::CompletionItem* selected_item() const;
  // The item index of the selected row, none past the rows.
  std::optional<std::size_t> selected_index() const;
  std::size_t visible_count() const;
  // Keeps the selection inside the 12 shown rows.
  void follow_selection();
};

}  // namespace editor::completion
