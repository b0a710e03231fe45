#include "ui/selectable/selection.h"

#include <gtest/gtest.h>

using ui::selectable::SelectedRange;
using ui::selectable::SelectionPoint;
using ui::selectable::TextSelection;
using ui::selectable::Unit;

namespace {

// A paragraph registered without a layout.
ui::selectable::RegisteredText paragraph(std::string id, gui::SharedString text,
                                         std::size_t group = 0) {
  return {std::move(id), std::move(text), nullptr, {}, group};
}

// A selection over three registered paragraphs.
TextSelection three_paragraphs() {
  TextSelection selection;
  auto& s = selection.state();
  s.registry = {paragraph("p1", "first one"), paragraph("p2", "second"),
                paragraph("p3", "third part")};
  return selection;
}

void select(const TextSelection& selection, SelectionPoint anchor, SelectionPoint head) {
  auto& s = selection.state();
  s.anchor = std::move(anchor);
  s.head = std::move(head);
  s.recompute_ranges();
}

}  // namespace

TEST(TextSelectionTest, SpansParagraphsInDocumentOrder) {
  const TextSelection selection = three_paragraphs();
  select(selection, {"p1", 6}, {"p3", 5});
  EXPECT_EQ(selection.state().ranges,
            (std::vector<SelectedRange>{{"p1", 6, 9}, {"p2", 0, 6}, {"p3", 0, 5}}));
  EXPECT_EQ(selection.selected_text(), "one\nsecond\nthird");

  // A backwards selection gives the same ranges and text.
  select(selection, {"p3", 5}, {"p1", 6});
  EXPECT_EQ(selection.state().ranges,
            (std::vector<SelectedRange>{{"p1", 6, 9}, {"p2", 0, 6}, {"p3", 0, 5}}));
  EXPECT_EQ(selection.selected_text(), "one\nsecond\nthird");
}

TEST(TextSelectionTest, EmptyPiecesAndUnknownIdsSelectNothing) {
  TextSelection selection = three_paragraphs();
  // A collapsed selection has no ranges.
  select(selection, {"p2", 3}, {"p2", 3});
  EXPECT_FALSE(selection.has_selection());
  EXPECT_FALSE(selection.selected_text());
  // Starting at the end of a paragraph adds nothing for it; an empty paragraph neither.
  selection.state().registry.insert(selection.state().registry.begin() + 1, paragraph("empty", ""));
  select(selection, {"p1", 9}, {"p2", 2});
  EXPECT_EQ(selection.state().ranges, (std::vector<SelectedRange>{{"p2", 0, 2}}));
  // An id that is not laid out gives no ranges at all.
  select(selection, {"gone", 0}, {"p2", 2});
  EXPECT_FALSE(selection.has_selection());
}

// Groups 0 to 3, of which only 2 and 3 are laid out: a selection from group 0 selects all
// of 2 and 3 up to its head, and the owner copies it from every group's paragraphs.
TEST(TextSelectionTest, AnEndInAGroupNotLaidOutSpansTheGroupsBetween) {
  using ui::selectable::group_end;
  using ui::selectable::group_start;
  using ui::selectable::text_between;
  TextSelection selection;
  selection.state().registry = {paragraph("c1", "third", 2), paragraph("d1", "fourth", 3),
                                paragraph("d2", "more", 3)};
  const SelectionPoint early{"a1", 2, 0};
  const SelectionPoint late{"d1", 3, 3};
  select(selection, early, late);
  EXPECT_EQ(selection.state().ranges, (std::vector<SelectedRange>{{"c1", 0, 5}, {"d1", 0, 3}}));
  for (std::size_t group : {0u, 1u, 2u, 3u})
    EXPECT_EQ(selection.state().spans_group(group), group == 1 || group == 2) << group;
  // A paragraph gone from a group that is laid out still selects nothing.
  select(selection, {"d9", 0, 3}, {"c1", 2, 2});
  EXPECT_FALSE(selection.has_selection());

  const std::vector<std::vector<ui::selectable::ParagraphText>> groups = {
      {{"a1", "first"}},
      {{"b1", "second"}, {"b2", ""}},
      {{"c1", "third"}},
      {{"d1", "fourth"}, {"d2", "more"}}};
  struct Case {
    SelectionPoint anchor, head;
    std::size_t first;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {early, late, 0, "rst\nsecond\nthird\nfou"},
      {late, early, 0, "rst\nsecond\nthird\nfou"},
      {group_start(1), group_end(2), 0, "second\nthird"},
      {group_start(0), group_end(3), 0, "first\nsecond\nthird\nfourth\nmore"},
      {{"a1", 5, 0}, {"b1", 0, 1}, 0, std::nullopt},  // nothing between them
      {early, late, 1, std::nullopt},                 // the anchor's group is not given
      {{"b9", 0, 1}, late, 0, std::nullopt},          // nor is its paragraph
  };
  for (const Case& c : cases) {
    const std::vector<std::vector<ui::selectable::ParagraphText>> given(groups.begin() + c.first,
                                                                        groups.end());
    EXPECT_EQ(text_between(c.anchor, c.head, c.first, given), c.text)
        << c.anchor.id << " " << c.head.id;
  }
}

TEST(TextSelectionTest, SelectAllClearAndFrames) {
  TextSelection selection;
  selection.select_all();
  EXPECT_FALSE(selection.has_selection());
  selection = three_paragraphs();
  selection.select_all();
  EXPECT_EQ(selection.selected_text(), "first one\nsecond\nthird part");
  // A new frame keeps the selection; paragraphs drawn again under their ids keep it.
  selection.begin_frame();
  EXPECT_TRUE(selection.state().registry.empty());
  EXPECT_TRUE(selection.has_selection());
  selection.clear();
  EXPECT_FALSE(selection.has_selection());
  EXPECT_FALSE(selection.state().anchor);
}

TEST(TextSelectionTest, CopySkipsRangesThatNoLongerFit) {
  TextSelection selection = three_paragraphs();
  select(selection, {"p1", 0}, {"p3", 3});
  // The texts changed under the same ids: the second is now shorter than its range
  // [0, 6), so it is skipped; the third keeps [0, 3) while that ends on a boundary.
  selection.state().registry[1].text = "s";
  selection.state().registry[2].text = "\xC3\xA9t";
  EXPECT_EQ(selection.selected_text(), "first one\n\xC3\xA9t");
  selection.state().registry[2].text = "\xC3\xA9\xC3\xA9";  // byte 3 is inside the second "é"
  EXPECT_EQ(selection.selected_text(), "first one");
}

TEST(TextSelectionTest, ClickUnits) {
  struct Case {
    std::string_view text;
    std::size_t index;
    int clicks;
    Unit expected;
  };
  const Case cases[] = {
      {"hello world", 2, 1, {2, 2}},
      {"hello world", 2, 2, {0, 5}},
      {"a   b", 2, 2, {1, 4}},  // a run of spaces
      {"x, y", 1, 2, {1, 2}},   // one punctuation mark
      {"end", 3, 2, {3, 3}},    // past the last character nothing
      {"", 0, 2, {0, 0}},
      {"one two", 5, 3, {0, 7}},
      {"one two", 5, 4, {0, 7}},
      {"naïve café", 8, 2, {7, 12}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ui::selectable::click_unit(c.text, c.index, c.clicks), c.expected)
        << c.text << " at " << c.index << " x" << c.clicks;
  }
}
