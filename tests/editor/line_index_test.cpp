// The totals kept for a long line must stay what measuring the line from its start
// gives, however many edits patch them.
#include "editor/line_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui/test.h"

namespace {

struct Edit {
  std::size_t start;
  std::size_t removed;
  std::string inserted;
};

std::string long_line() {
  std::string out;
  const std::string piece = "let s=\"caf\u00e9 \u6f22\u5b57\";\tx+=1; e\u0301 ";
  while (out.size() < 100 * 1024) out += piece;
  return out;
}

class LineIndexTest : public ::testing::Test {
 protected:
  gui::test::TestApp t;
  editor::LineMeasure measure{t.app().text_system(), gui::Font{"monospace"}, 14};

  // Every checkpoint of `index` holds the totals of the bytes before it.
  void expect_true_totals(editor::LineIndex& index, const std::string& text) {
    const auto& points = index.measured(0, text, measure);
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(points.front().byte, 0u);
    for (std::size_t i = 0; i < points.size(); ++i) {
      const auto& c = points[i];
      std::string_view before(text.data(), c.byte);
      ASSERT_NE(static_cast<unsigned char>(text[c.byte]) & 0xC0, 0x80) << "inside a character";
      if (i > 0) ASSERT_GT(c.byte, points[i - 1].byte);
      EXPECT_EQ(c.columns, editor::display_column(text, c.byte).value) << "at " << c.byte;
      EXPECT_EQ(c.tabs, static_cast<std::size_t>(std::count(before.begin(), before.end(), '\t')));
      EXPECT_NEAR(c.x, measure.width(before), 1e-6 * (1 + c.x)) << "at " << c.byte;
    }
    for (std::size_t column : {std::size_t{0}, std::size_t{5000}, text.size() / 2, text.size()})
      EXPECT_EQ(index.display_column(0, text, column).value,
                editor::display_column(text, column).value);
  }
};

TEST_F(LineIndexTest, PatchedTotalsMatchAFreshMeasure) {
  std::string text = long_line();
  editor::LineIndex index;
  expect_true_totals(index, text);
  const std::vector<Edit> edits = {
      {0, 0, "x"},                     // at the line's start
      {4096, 0, "\t\t"},               // at what was a checkpoint
      {4100, 3, ""},                   // a deletion just past one
      {50000, 0, "\u0301"},            // a combining mark joins the character before it
      {50000, 40, "\u6f22\u5b57\t"},   // a replacement
      {~std::size_t{0}, 0, "tail"},    // at the end
      {20000, 30000, ""},              // a cut over many checkpoints
      {7, 0, std::string(20000, 'a')}  // a paste larger than a block
  };
  for (const Edit& edit : edits) {
    std::size_t start = std::min(edit.start, text.size());
    while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
    std::size_t end = std::min(text.size(), start + edit.removed);
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    index.note_edit(0, start, end, edit.inserted.size());
    text.replace(start, end - start, edit.inserted);
    index.after_edit(0, [&](std::size_t) { return std::string_view(text); });
    SCOPED_TRACE("after the edit at " + std::to_string(start));
    expect_true_totals(index, text);
  }
}

TEST_F(LineIndexTest, AnEditItWasNotToldOfIsMeasuredAgain) {
  std::string text = long_line();
  editor::LineIndex index;
  index.measured(0, text, measure);
  // A structural edit from an earlier line: the line's totals are forgotten.
  text.insert(100, "\t\t\t");
  index.after_edit(0, [&](std::size_t) { return std::string_view(text); });
  expect_true_totals(index, text);
  // A wrong note is caught by the line's length and measured again.
  index.note_edit(0, 10, 10, 1);
  text.insert(10, "ab");
  index.after_edit(0, [&](std::size_t) { return std::string_view(text); });
  expect_true_totals(index, text);
}

TEST_F(LineIndexTest, EditsOnOneLineKeepTheOtherLinesTotals) {
  std::string a = long_line();
  std::string b = long_line() + "\t";
  editor::LineIndex index;
  EXPECT_EQ(index.display_width(1, b).value, editor::display_width(b).value);
  index.note_edit(0, 3, 3, 1);
  a.insert(3, "z");
  index.after_edit(0, [&](std::size_t line) { return std::string_view(line == 0 ? a : b); });
  EXPECT_EQ(index.display_width(0, a).value, editor::display_width(a).value);
  EXPECT_EQ(index.display_width(1, b).value, editor::display_width(b).value);
}

}  // namespace
