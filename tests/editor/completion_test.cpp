// Completion ranking order and its tie rules, the quick test that rules out what the
// scorer rejects, the menu record (selection kept across new items, preselection, rows
// entering and leaving) and the buffer word list.
#include "editor/completion.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "editor/complete.h"
#include "text/fuzzy.h"

namespace {

using editor::completion::CompletionMenu;
using editor::completion::RowState;
using text::fuzzy_match;

TEST(FuzzyMatch, TheQuickTestRulesOutOnlyWhatTheScorerRejects) {
  struct Case {
    const char* query;
    const char* candidate;
    bool may;
  };
  const Case cases[] = {
      {"gl", "getLine", true},
      {"GL", "getline", true},
      {"xxxx", "function_12", false},
      {"abc", "acb", false},
      {"ab", "", false},
      {"", "anything", true},
      // Outside ASCII the scorer decides.
      {"i", "\xC4\xB0", true},
      {"\xC3\xA9", "abc", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text::may_match(c.query, c.candidate), c.may) << c.query << " / " << c.candidate;
    // Never false where the scorer matches.
    if (fuzzy_match(c.query, c.candidate)) EXPECT_TRUE(text::may_match(c.query, c.candidate));
  }
  // Fallback completion passes over a list where nothing can match.
  std::vector<editor::completion::WordCount> words = {{"count", 4}, {"counter", 1}};
  std::vector<std::string_view> keywords = {"return", "const"};
  EXPECT_TRUE(editor::complete::fallback_may_match(words, keywords, "cnt"));
  EXPECT_TRUE(editor::complete::fallback_may_match(words, keywords, "rt"));
  EXPECT_FALSE(editor::complete::fallback_may_match(words, keywords, "xyz"));
}

lsp::CompletionItem item(std::string label, std::string sort = "", std::string filter = "") {
  lsp::CompletionItem i = editor::complete::plain_item(label, lsp::CompletionKind::Function);
  i.sort_text = sort.empty() ? label : sort;
  i.filter_text = filter.empty() ? label : filter;
  i.raw = lsp::Json::object();
  return i;
}

std::vector<std::string> ranked_labels(const std::vector<lsp::CompletionItem>& items,
                                       const std::string& query) {
  std::vector<std::string> out;
  for (const auto& m : editor::completion::rank_items(items, query))
    out.push_back(items[m.index].label);
  return out;
}

TEST(CompletionRanking, OrdersByScorePreselectSortTextLengthAndLabel) {
  std::vector<lsp::CompletionItem> items = {item("zeta", "b"), item("alpha", "a9"),
                                            item("beta", "a10"), item("gamma")};
  items[3].preselect = true;
  // Empty query: all kept with score 0; preselected first, then sort text byte by byte.
  EXPECT_EQ(ranked_labels(items, ""), (std::vector<std::string>{"gamma", "beta", "alpha", "zeta"}));

  // Equal score and sort text: shorter label first, then label, then the server's order.
  std::vector<lsp::CompletionItem> ties = {item("abcd", "s"), item("abc", "s"), item("abd", "s"),
                                           item("abc", "s")};
  ties[3].detail = "second";
  auto ranked = editor::completion::rank_items(ties, "");
  ASSERT_EQ(ranked.size(), 4u);
  EXPECT_EQ(ranked[0].index, 1u);
  EXPECT_EQ(ranked[1].index, 3u);
  EXPECT_EQ(ranked[2].index, 2u);
  EXPECT_EQ(ranked[3].index, 0u);
}

TEST(CompletionRanking, DeprecationFilterTextAndLabelPositions) {
  std::vector<lsp::CompletionItem> items = {item("value"), item("value")};
  items[0].deprecated = true;
  auto typed = editor::completion::rank_items(items, "val");
  ASSERT_EQ(typed.size(), 2u);
  EXPECT_EQ(typed[0].index, 1u);
  EXPECT_EQ(typed[1].score, typed[0].score - 4);
  // No penalty without a query.
  auto untyped = editor::completion::rank_items(items, "");
  EXPECT_EQ(untyped[0].score, untyped[1].score);

  // Matched on the filter text; the label doesn't match and shows no highlight.
  auto filtered = editor::completion::rank_items({item("length()", "", "size")}, "si");
  ASSERT_EQ(filtered.size(), 1u);
  EXPECT_TRUE(filtered[0].positions.empty());
  // A label that differs from the filter text but matches gets its own positions.
  auto label = editor::completion::rank_items({item("push_back(x)", "", "push_back")}, "pb");
  ASSERT_EQ(label.size(), 1u);
  EXPECT_EQ(label[0].positions, (std::vector<std::uint32_t>{0, 5}));
  EXPECT_TRUE(editor::completion::rank_items({item("abc")}, "x").empty());
}

std::vector<lsp::CompletionItem> numbered(std::size_t n, const std::string& prefix = "item") {
  std::vector<lsp::CompletionItem> items;
  for (std::size_t i = 0; i < n; ++i) {
    char sort[8];
    std::snprintf(sort, sizeof sort, "%03zu", i);
    items.push_back(item(prefix + std::to_string(i), sort));
  }
  return items;
}

TEST(CompletionMenuRecord, PreselectionAndSelectedLabelAcrossNewItems) {
  // Without a query the preselected item ranks first and is selected.
  auto items = numbered(20);
  items[14].preselect = true;
  CompletionMenu menu = CompletionMenu::create({0, 0}, items, "", false, {});
  EXPECT_EQ(menu.selected, 0u);
  EXPECT_EQ(menu.selected_item()->label, "item14");

  // The selected label follows into a new reply; the scroll moves only as needed.
  CompletionMenu plain = CompletionMenu::create({0, 0}, numbered(20), "", false, {});
  plain.selected = 2;
  plain.resolved[5] = item("ignored");
  auto reordered = numbered(20);
  std::swap(reordered[2].sort_text, reordered[16].sort_text);
  plain.set_items(reordered, "", false);
  EXPECT_EQ(plain.selected_item()->label, "item2");
  EXPECT_EQ(plain.selected, 16u);
  EXPECT_EQ(plain.scroll_top, 5u);
  EXPECT_TRUE(plain.resolved.empty());
  plain.set_items(numbered(3, "other"), "", true);
  EXPECT_EQ(plain.selected, 0u);
  EXPECT_TRUE(plain.is_incomplete);
}

TEST(CompletionMenuRecord, PreselectedItemRankingSixteenthOpensScrolled) {
  std::vector<lsp::CompletionItem> items;
  for (int i = 0; i < 20; ++i)
    items.push_back(item("fo" + std::string(static_cast<size_t>(i), 'o')));
  // Longer labels score lower in steps of three; preselection only breaks ties, so the
  // item that leads its step keeps its rank.
  items[15].preselect = true;
  CompletionMenu menu = CompletionMenu::create({0, 0}, items, "fo", false, {});
  EXPECT_EQ(menu.selected, 15u);
  EXPECT_EQ(menu.selected_item()->label, items[15].label);
  EXPECT_EQ(menu.scroll_top, 4u);
}

TEST(CompletionMenuRecord, RefilterLetsRowsLeaveAndEnterAndKeepsTheSelectedItem) {
  const gui::Instant t0{};
  const gui::Instant t1 = t0 + gui::milliseconds(10);
  CompletionMenu menu = CompletionMenu::create(
      {0, 0}, {item("apple"), item("apricot"), item("banana")}, "", false, t0);
  menu.selected = 1;  // apricot
  menu.refilter("ap", t1);
  ASSERT_EQ(menu.entries.size(), 3u);
  EXPECT_EQ(menu.visible_count(), 2u);
  EXPECT_TRUE(menu.entries[2].state.is_leaving());  // banana keeps its place while it fades
  EXPECT_EQ(menu.selected_item()->label, "apricot");

  menu.refilter("", t1 + gui::milliseconds(20));
  // banana matches again: the leaving row is dropped and a new row enters.
  EXPECT_EQ(menu.visible_count(), 3u);
  EXPECT_EQ(menu.entries.size(), 3u);
  const auto banana = std::find_if(menu.entries.begin(), menu.entries.end(),
                                   [](const auto& e) { return e.item == 2; });
  EXPECT_EQ(banana->state.kind, RowState::Kind::Entering);

  // Animations end on time.
  EXPECT_TRUE(menu.advance(t1 + gui::milliseconds(20 + 169)));
  EXPECT_FALSE(menu.advance(t1 + gui::milliseconds(20 + 170)));
  menu.refilter("zz", t1 + gui::milliseconds(300));
  EXPECT_EQ(menu.visible_count(), 0u);
  EXPECT_EQ(menu.selected_item(), nullptr);
  EXPECT_FALSE(menu.advance(t1 + gui::milliseconds(450)));
  EXPECT_TRUE(menu.entries.empty());
}

TEST(CompletionWords, CountsWordsOfThreeCharactersAndMoreNotStartingWithADigit) {
  text::Buffer b = text::Buffer::from_text("ab _x 9lives _ab x_1 caf\xC3\xA9\nx_1 x_1 _ab");
  auto words = editor::completion::buffer_words(b);
  std::vector<editor::completion::WordCount> expected = {
      {"x_1", 3}, {"_ab", 2}, {"caf\xC3\xA9", 1}};
  EXPECT_EQ(words, expected);

  std::string big;
  for (int i = 0; i < 40000; ++i) big += i < 30000 ? "early\n" : "late\n";
  auto counted = editor::completion::buffer_words(text::Buffer::from_text(big));
  ASSERT_EQ(counted.size(), 1u);
  EXPECT_EQ(counted[0], (editor::completion::WordCount{"early", 30000}));
}

TEST(CompletionFallback, KeywordsThenWordsNotTheQueryItself) {
  std::vector<editor::completion::WordCount> words = {{"count", 4}, {"return", 2}, {"counter", 1}};
  std::vector<std::string_view> keywords = {"return", "const", "return"};
  auto items = editor::complete::fallback_items(words, keywords, "count");
  std::vector<std::string> labels;
  for (const auto& i : items) labels.push_back(i.label + ":" + i.sort_text);
  EXPECT_EQ(labels,
            (std::vector<std::string>{"return:1return", "const:1const", "counter:0counter"}));
  EXPECT_TRUE(items[0].raw.is_null());
  EXPECT_EQ(items[2].kind, editor::complete::kWordKind);
}

TEST(CompletionLabels, MarkedRangesMergeAndCoverWholeCharacters) {
  EXPECT_EQ(editor::complete::marked_ranges("abc", {0, 1}),
            (std::vector<std::pair<std::size_t, std::size_t>>{{0, 2}}));
  EXPECT_EQ(editor::complete::marked_ranges("\xC3\xA9x", {0, 5}),
            (std::vector<std::pair<std::size_t, std::size_t>>{{0, 2}}));
  EXPECT_EQ(editor::complete::marked_ranges("abcd", {0, 2}),
            (std::vector<std::pair<std::size_t, std::size_t>>{{0, 1}, {2, 3}}));
}

TEST(CompletionSnippets, ReindentTurnsTabsIntoTheUnitAndIndentsContinuationLines) {
  EXPECT_EQ(editor::complete::reindent("if (x) {\n\ty;\n}", "    ", "    "),
            "if (x) {\n        y;\n    }");
  EXPECT_EQ(editor::complete::reindent("a\n\tb", "\t", "\t"), "a\n\t\tb");
}

}  // namespace
