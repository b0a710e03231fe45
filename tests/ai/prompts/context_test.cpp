/*
 * Covers the text that describes the editor to a model: the context block, the excerpt around the
 * cursor, the problem list and the word after a code fence. The helpers build a file whose lines
 * carry their own index, so an expected string shows exactly where a cut fell. Points count lines
 * and columns from 0, columns in bytes, while the text produced counts lines from 1.
 */
#include "ai/prompts/context.h"

#include <gtest/gtest.h>

using namespace ai::prompts;

namespace {

// No newline follows the last line, so numbered_lines(601) has exactly 601 lines, line0 to
// line600.
std::string numbered_lines(size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) text += '\n';
    text += "line" + std::to_string(i);
  }
  return text;
}

EditorContext at_cursor(std::string text, size_t line, size_t column = 0) {
  EditorContext c;
  c.path = "src/main.rs";
  c.language = "Rust";
  c.text = std::move(text);
  c.cursor = {line, column};
  return c;
}

size_t count_of(const std::string& s, const std::string& needle) {
  size_t n = 0;
  // Moves on by one byte after each match, so overlapping matches would be counted too.
  for (size_t at = s.find(needle); at != std::string::npos; at = s.find(needle, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(EditorContextBlock, BareContextIsThreeLines) {
  EXPECT_EQ(editor_context(at_cursor("fn main() {}", 0), {}, false),
            "<context>\nActive file: src/main.rs (Rust), cursor on line 1\n</context>");
}

TEST(EditorContextBlock, EveryPartInOrder) {
  // The cursor sits right before the file's own marker. Inserting one there and removing the first
  // leaves the text as it was, which is why the contents below still show it.
  EditorContext c = at_cursor("a\nb <cursor/>\nc\nd\ne", 1, 2);
  c.selection = Selection{{0, 0}, {2, 1}};
  c.problems = {{"error", 3, "mismatched types\nexpected i32"}};
  std::string block = editor_context(c, {"src/lib.rs", "Cargo.toml"}, true);
  EXPECT_EQ(block,
            "<context>\n"
            "Active file: src/main.rs (Rust), cursor on line 2\n"
            "Selected text (lines 1–3):\n```rust\na\nb <cursor/>\nc\n```\n"
            "Current contents of src/main.rs (the editor may hold unsaved changes):\n"
            "```rust\na\nb <cursor/>\nc\nd\ne\n```\n"
            "Open files: src/lib.rs, Cargo.toml\n"
            "Problems in the active file:\n- line 3: error: mismatched types\n"
            "</context>");
}

TEST(EditorContextBlock, SelectionIsCutTo8000CharactersWhateverTheFlag) {
  std::string long_line;
  // Each é takes two bytes, so a limit counted in bytes would stop at 4,000 of them and not at
  // 8,000.
  for (int i = 0; i < 10'000; ++i) long_line += "é";
  EditorContext c = at_cursor(long_line, 0);
  // The end column is a byte offset, hence size() and not the 10,000 characters.
  c.selection = Selection{{0, 0}, {0, long_line.size()}};
  std::string block = editor_context(c, {}, false);
  std::string expected_selection;
  for (int i = 0; i < 8'000; ++i) expected_selection += "é";
  EXPECT_NE(block.find("```rust\n" + expected_selection + "\n```\n"), std::string::npos);
}

TEST(EditorContextBlock, ContentsLoseOnlyTheInsertedCursorMarker) {
  EditorContext whole = at_cursor(numbered_lines(100), 50);
  std::string block = editor_context(whole, {}, true);
  EXPECT_EQ(count_of(block, "<cursor/>"), 0u);
  EXPECT_NE(block.find(numbered_lines(100)), std::string::npos);

  // The file's own marker comes first, so it is the one removed.
  EditorContext own = at_cursor("x <cursor/> y\nz", 1, 0);
  block = editor_context(own, {}, true);
  EXPECT_NE(block.find("x  y\n<cursor/>z"), std::string::npos) << block;
}

TEST(FileExcerpt, LongFilesAreCutAroundTheCursor) {
  // The window runs from 220 lines before the cursor to 159 after it: 300 - 220 = 80 and 300 + 159
  // = 459, which leaves 601 - 460 = 141 below.
  std::string excerpt = file_excerpt(at_cursor(numbered_lines(601), 300));
  EXPECT_TRUE(excerpt.starts_with("[… 80 lines above omitted …]\nline80\n"))
      << excerpt.substr(0, 60);
  EXPECT_TRUE(excerpt.ends_with("\nline459\n[… 141 lines below omitted …]"));
  EXPECT_NE(excerpt.find("<cursor/>line300\n"), std::string::npos);

  EXPECT_TRUE(file_excerpt(at_cursor(numbered_lines(601), 220)).starts_with("line0\n"));
  EXPECT_TRUE(file_excerpt(at_cursor(numbered_lines(601), 221))
                  .starts_with("[… 1 lines above omitted …]\nline1\n"));
}

TEST(FileExcerpt, ByteSizeAloneCanCauseTheCut) {
  std::string wide(30'000, 'w');
  std::string excerpt = file_excerpt(at_cursor(wide + "\n" + wide, 1));
  // Both lines fall inside the window around the cursor, so the 60,001 bytes come out whole, with
  // no note of omitted lines.
  EXPECT_EQ(excerpt, wide + "\n<cursor/>" + wide);
  EXPECT_EQ(file_excerpt(at_cursor("a\r\nb", 1)), "a\r\n<cursor/>b");
}

TEST(FileExcerpt, SelectionMarksAndTheFocusEndsTwoLinesLater) {
  EditorContext small = at_cursor("l0\nl1\nl2", 0);
  small.selection = Selection{{1, 0}, {1, 2}};
  // The selection tags stand on lines of their own, and no cursor marker is added beside them.
  EXPECT_EQ(file_excerpt(small), "l0\n<selection>\nl1\n</selection>\nl2");

  EditorContext big = at_cursor(numbered_lines(1000), 0);
  // The two tag lines make the marked text 1,002 lines long. The focus ends at 12 + 2 = 14, so the
  // last line shown is 14 + 159 = 173, and 1,002 - 174 = 828 are left out.
  big.selection = Selection{{10, 0}, {12, 6}};
  std::string excerpt = file_excerpt(big);
  EXPECT_TRUE(excerpt.starts_with("line0\n"));
  EXPECT_NE(excerpt.find("line9\n<selection>\nline10\nline11\nline12\n</selection>\n"),
            std::string::npos);
  // Line 173 of the marked text holds "line171" (two lines were added before it).
  EXPECT_TRUE(excerpt.ends_with("\nline171\n[… 828 lines below omitted …]"))
      << excerpt.substr(excerpt.size() - 60);
}

TEST(FileExcerpt, PositionsAreClampedOntoTheText) {
  struct Case {
    std::string text;
    Point point;
    size_t offset;
  };
  const Case cases[] = {
      {"ab\ncd", {0, 99}, 2}, {"ab\r\ncd", {0, 99}, 3}, {"\xC3\xA9x", {0, 1}, 0},
      {"ab\ncd", {7, 0}, 5},  {"ab\n", {1, 3}, 3},      {"ab\ncd", {1, 1}, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(offset_of(c.text, c.point), c.offset) << c.text << " " << c.point.line;
  }
  // A cursor past the last line of a long file marks the end and keeps the tail in view.
  std::string excerpt = file_excerpt(at_cursor(numbered_lines(700), 5000));
  EXPECT_TRUE(excerpt.ends_with("line699<cursor/>"));
  EXPECT_TRUE(excerpt.starts_with("[… 479 lines above omitted …]\n"));
}

TEST(DiagnosticsList, LimitFirstLineAndLength) {
  std::vector<PromptProblem> problems;
  for (int i = 0; i < 20; ++i) problems.push_back({"warning", static_cast<uint64_t>(i + 1), "w"});
  std::string list = diagnostics_list(problems, 15);
  // Fifteen items are joined by 14 newlines, with none at the end.
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 14);
  EXPECT_TRUE(list.starts_with("- line 1: warning: w\n- line 2: warning: w"));
  EXPECT_TRUE(list.ends_with("- line 15: warning: w"));

  EXPECT_EQ(diagnostics_list({{"error", 7, "first\r\nsecond\nthird"}}, 12),
            "- line 7: error: first");
  std::string wide;
  for (int i = 0; i < 300; ++i) wide += "ü";
  std::string cut;
  // The limit of 160 counts characters; as ü takes two bytes, a byte limit would keep only 80.
  for (int i = 0; i < 160; ++i) cut += "ü";
  EXPECT_EQ(diagnostics_list({{"info", 1, wide}}, 12), "- line 1: info: " + cut);
}

TEST(FenceWord, LowersAsciiAndDropsSpaces) {
  EXPECT_EQ(fence_word("Plain Text"), "plaintext");
  EXPECT_EQ(fence_word("Objective C++"), "objectivec++");
  // Only ASCII letters are lowered, so the capital Ÿ stays as it is.
  EXPECT_EQ(fence_word("Ÿ Lang"), "Ÿlang");
}
