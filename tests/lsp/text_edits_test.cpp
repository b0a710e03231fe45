/*
 * Applies edits given as line and column ranges to short texts, including ranges out of order,
 * past the end, overlapping or reversed.
 */
#include "lsp/text_edits.h"

#include <gtest/gtest.h>

namespace {

using lsp::Position;
using lsp::TextEdit;
using lsp::Utf16Column;

TextEdit edit(uint32_t l1, uint32_t c1, uint32_t l2, uint32_t c2, std::string text) {
  return TextEdit{{Position{l1, Utf16Column{c1}}, Position{l2, Utf16Column{c2}}}, std::move(text)};
}

TEST(LspTextEdits, AppliedInPositionOrderWhateverTheServerOrder) {
  // A formatter's answer, out of order, with two inserts at one place.
  const std::string text = "int  main(){\n  return 0;}\n";
  std::vector<TextEdit> edits = {
      edit(1, 11, 1, 11, "\n"),
      edit(0, 3, 0, 5, " "),
      edit(0, 11, 0, 11, " "),
      edit(1, 11, 1, 11, "// end"),
  };
  // Positions refer to the original text: column 11 still means the opening brace, though the edit
  // at column 3 shortens that line.
  EXPECT_EQ(lsp::apply_edits(text, edits), "int main() {\n  return 0;\n// end}\n");
  auto sorted = lsp::sorted_edits(edits);
  EXPECT_EQ(sorted[0].new_text, " ");
  // Inserts at one position keep their given order.
  EXPECT_EQ(sorted[2].new_text, "\n");
  EXPECT_EQ(sorted[3].new_text, "// end");
}

TEST(LspTextEdits, ColumnsAreUtf16AndClamped) {
  const std::string text = "\xF0\x9F\x98\x80x = 1;\r\nsecond\r\n";
  // After the emoji (two UTF-16 units) the x is replaced; CR is not a column.
  EXPECT_EQ(lsp::apply_edits(text, {edit(0, 2, 0, 3, "y")}),
            "\xF0\x9F\x98\x80y = 1;\r\nsecond\r\n");
  EXPECT_EQ(lsp::apply_edits(text, {edit(1, 99, 1, 99, "!")}),
            "\xF0\x9F\x98\x80x = 1;\r\nsecond!\r\n");
  EXPECT_EQ(lsp::apply_edits(text, {edit(9, 0, 9, 0, "tail")}), text + "tail");
  // Y starts inside the range X replaced, so it takes only what is left, the c.
  EXPECT_EQ(lsp::apply_edits("abc", {edit(0, 0, 0, 2, "X"), edit(0, 1, 0, 3, "Y")}), "XY");
  // A reversed range deletes nothing; Z goes in at its start, column 2.
  EXPECT_EQ(lsp::apply_edits("abc", {edit(0, 2, 0, 1, "Z")}), "abZc");
}

}  // namespace
