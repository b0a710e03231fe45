// Typed text: bracket and quote pairing, stepping over closers, re-indenting a closer,
// wrapping a selection, Backspace, tag closing and the platform text-input operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/typing.h"
#include "editor_harness.h"
#include "escaped_text.h"

using editor::Editor;
using editor_test::EditorHarness;
using text::BufferPos;

namespace {

// Steps typed in order: text goes through the input handler, "@keys" are keystrokes.
struct TypingCase {
  // Becomes part of the GoogleTest test name, so it must be unique within its suite instance and
  // use only letters, digits and underscores.
  std::string name;
  // The extension picks the pairing and tag rules, as the a.rs, a.py and a.txt cases show.
  std::string file;
  std::string text;
  // Columns are byte offsets: "xe" with a combining accent puts the caret at 4, since the accent
  // takes two bytes.
  BufferPos cursor;
  // Empty means a caret without a selection.
  std::optional<BufferPos> anchor;
  std::vector<std::string> steps;
  std::string expected;
  BufferPos expected_cursor;
  // Left out when the case ends without a selection; the test then expects the anchor at the
  // cursor.
  std::optional<BufferPos> expected_anchor = std::nullopt;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// TypingCase. Without it a failure would print the struct as raw bytes. Escaping keeps line breaks
// and accents readable.
void PrintTo(const TypingCase& c, std::ostream* os) {
  *os << c.name << " " << escaped(c.text);
}

// The first character decides the route, so a step cannot type text that begins with "@". One key
// step may hold several strokes, as "@left right" does.
void run_steps(EditorHarness& h, const std::vector<std::string>& steps) {
  for (const auto& step : steps) {
    if (step.starts_with('@')) {
      h.keys(step.substr(1));
    } else {
      h.type(step);
    }
  }
}

class Typing : public testing::TestWithParam<TypingCase> {};

TEST_P(Typing, LeavesTheTextAndCaret) {
  const TypingCase& c = GetParam();
  EditorHarness h(c.text, std::filesystem::path(c.file));
  h.place(c.cursor, c.anchor);
  run_steps(h, c.steps);
  EXPECT_EQ(h.text(), c.expected) << escaped(h.text());
  EXPECT_EQ(h.cursor(), c.expected_cursor);
  // Checking the anchor too catches an edit that leaves a selection behind.
  EXPECT_EQ(h.anchor(), c.expected_anchor.value_or(c.expected_cursor));
}

// The editor remembers which closers it added, and only those are stepped over. After "(" gives
// "f()", typing ")" moves to column 3; but with "left right" in between the memory is gone and a
// second ")" is inserted. Quotes depend on the characters around them and on the language, while
// brackets pair even inside strings. In leading spaces Backspace goes back to a multiple of four:
// 8 to 4, 3 to 0. It deletes an empty pair as a whole, except Rust apostrophes, which are not a
// pair.
INSTANTIATE_TEST_SUITE_P(
    Pairs, Typing,
    testing::Values(
        TypingCase{"OpenerAtLineEndPairs", "a.rs", "f", {0, 1}, {}, {"("}, "f()", {0, 2}},
        TypingCase{"CloserStepsOver", "a.rs", "f", {0, 1}, {}, {"(", ")"}, "f()", {0, 3}},
        TypingCase{"TypingInsideKeepsTheCloserAhead",
                   "a.rs",
                   "f",
                   {0, 1},
                   {},
                   {"(", "x", ")"},
                   "f(x)",
                   {0, 4}},
        TypingCase{"NoPairBeforeALetter", "a.rs", "ab", {0, 1}, {}, {"("}, "a(b", {0, 2}},
        TypingCase{"PairBeforeAComma", "a.rs", "a,", {0, 1}, {}, {"["}, "a[],", {0, 2}},
        TypingCase{"PairBeforeASemicolon", "a.rs", "a;", {0, 1}, {}, {"{"}, "a{};", {0, 2}},
        TypingCase{"AMoveForgetsTheAutoCloser",
                   "a.rs",
                   "f",
                   {0, 1},
                   {},
                   {"(", "@left right", ")"},
                   "f())",
                   {0, 3}},
        TypingCase{"QuotePairs", "a.py", "x = ", {0, 4}, {}, {"'"}, "x = ''", {0, 5}},
        TypingCase{"QuoteAfterALetterDoesNot", "a.py", "ab", {0, 2}, {}, {"\""}, "ab\"", {0, 3}},
        TypingCase{"QuoteAfterUnderscoreDoesNot", "a.py", "a_", {0, 2}, {}, {"\""}, "a_\"", {0, 3}},
        TypingCase{
            "QuoteAfterTheSameQuoteDoesNot", "a.py", "x\"", {0, 2}, {}, {"\""}, "x\"\"", {0, 3}},
        TypingCase{"QuoteInsideAnOpenStringDoesNot",
                   "a.py",
                   "x = \"a \\\" b ",
                   {0, 12},
                   {},
                   {"\""},
                   "x = \"a \\\" b \"",
                   {0, 13}},
        TypingCase{"RustApostropheNeverPairs", "a.rs", "x ", {0, 2}, {}, {"'"}, "x '", {0, 3}},
        TypingCase{
            "RustApostropheNeverWraps", "a.rs", "ab", {0, 2}, BufferPos{0, 0}, {"'"}, "'", {0, 1}},
        TypingCase{
            "NothingPairsInAComment", "a.rs", "// note ", {0, 8}, {}, {"("}, "// note (", {0, 9}},
        TypingCase{"NothingPairsAtTheEndOfALineComment",
                   "a.rs",
                   "// x",
                   {0, 4},
                   {},
                   {"\""},
                   "// x\"",
                   {0, 5}},
        TypingCase{"BracketsPairInsideStrings",
                   "a.rs",
                   "\"a  b\"",
                   {0, 2},
                   {},
                   {"("},
                   "\"a()  b\"",
                   {0, 3}},
        TypingCase{
            "PlainTextPairsBracketsOnly", "a.txt", "", {0, 0}, {}, {"\"", "("}, "\"()", {0, 2}},
        TypingCase{"SelectionIsWrapped",
                   "a.rs",
                   "a word b",
                   {0, 6},
                   BufferPos{0, 2},
                   {"["},
                   "a [word] b",
                   {0, 7},
                   BufferPos{0, 3}},
        TypingCase{"TypedOverAWrappedSelectionTheCloserStepsOver",
                   "a.rs",
                   "a word b",
                   {0, 6},
                   BufferPos{0, 2},
                   {"\"", "x", "\""},
                   "a \"x\" b",
                   {0, 5}},
        TypingCase{"CloserReindentsOnABlankLine",
                   "a.rs",
                   "    if x {\n        ",
                   {1, 8},
                   {},
                   {"}"},
                   "    if x {\n    }",
                   {1, 5}},
        TypingCase{
            "CloserWithoutOpenerIsTyped", "a.rs", "x\n  ", {1, 2}, {}, {"}"}, "x\n  }", {1, 3}},
        TypingCase{
            "BackspaceDeletesAnEmptyPair", "a.rs", "f()", {0, 2}, {}, {"@backspace"}, "f", {0, 1}},
        TypingCase{"BackspaceDeletesOneOfTwoRustApostrophes",
                   "a.rs",
                   "''",
                   {0, 1},
                   {},
                   {"@backspace"},
                   "'",
                   {0, 0}},
        TypingCase{"BackspaceDeletesAnEmptyQuotePair",
                   "a.py",
                   "''",
                   {0, 1},
                   {},
                   {"@backspace"},
                   "",
                   {0, 0}},
        TypingCase{"BackspaceEightSpacesLeavesFour",
                   "a.rs",
                   "        x",
                   {0, 8},
                   {},
                   {"@backspace"},
                   "    x",
                   {0, 4}},
        TypingCase{"BackspaceThreeSpacesLeavesNone",
                   "a.rs",
                   "   x",
                   {0, 3},
                   {},
                   {"@backspace"},
                   "x",
                   {0, 0}},
        TypingCase{"BackspaceAfterALetterDeletesIt",
                   "a.rs",
                   "  ab",
                   {0, 3},
                   {},
                   {"@backspace"},
                   "  b",
                   {0, 2}},
        TypingCase{"BackspaceAtColumnZeroJoins",
                   "a.rs",
                   "ab\ncd",
                   {1, 0},
                   {},
                   {"@backspace"},
                   "abcd",
                   {0, 2}},
        TypingCase{"BackspaceDeletesAGraphemeCluster",
                   "a.rs",
                   "xe\xCC\x81",
                   {0, 4},
                   {},
                   {"@backspace"},
                   "x",
                   {0, 1}}),
    [](const auto& info) { return info.param.name; });

// Typing ">" adds the closing tag after the caret, so the expected column is just behind the ">".
// The same "<br" stays open in HTML but is closed in a.svg, and the upper-case extension behaves
// like the lower-case one. In "<b</b>" the closer is already there, so no second one appears.
INSTANTIATE_TEST_SUITE_P(
    Tags, Typing,
    testing::Values(
        TypingCase{"ClosesADiv",
                   "index.html",
                   "<div class=\"a\"",
                   {0, 14},
                   {},
                   {">"},
                   "<div class=\"a\"></div>",
                   {0, 15}},
        TypingCase{"VoidElementsStayOpen", "index.html", "<br", {0, 3}, {}, {">"}, "<br>", {0, 4}},
        TypingCase{"UpperCaseExtension", "INDEX.HTML", "<p", {0, 2}, {}, {">"}, "<p></p>", {0, 3}},
        TypingCase{"XmlHasNoVoidElements", "a.svg", "<br", {0, 3}, {}, {">"}, "<br></br>", {0, 4}},
        TypingCase{
            "JsxComponent", "App.tsx", "<Input", {0, 6}, {}, {">"}, "<Input></Input>", {0, 7}},
        TypingCase{"JsxFragment", "App.jsx", "<", {0, 1}, {}, {">"}, "<></>", {0, 2}},
        TypingCase{"AlreadyClosed", "index.html", "<b</b>", {0, 2}, {}, {">"}, "<b></b>", {0, 3}},
        TypingCase{"OtherFilesNeverClose", "a.rs", "<b", {0, 2}, {}, {">"}, "<b>", {0, 3}},
        TypingCase{"InsideACommentNothingCloses",
                   "index.html",
                   "<!-- <b",
                   {0, 7},
                   {},
                   {">"},
                   "<!-- <b>",
                   {0, 8}},
        TypingCase{"TagOnAnEarlierLine",
                   "index.html",
                   "<div\n  id=\"x\"",
                   {1, 8},
                   {},
                   {">"},
                   "<div\n  id=\"x\"></div>",
                   {1, 9}}),
    [](const auto& info) { return info.param.name; });

TEST(TagClosing, LooksBack32LinesAtMost) {
  for (std::size_t above : {32u, 33u}) {
    std::string text = "<div" + std::string(above, '\n');
    EditorHarness h(text, std::filesystem::path("a.html"));
    h.place({above, 0});
    h.type(">");
    EXPECT_EQ(h.text().ends_with("></div>"), above == 32) << above;
  }
}

// The string is still open at the caret, so its "<b" is plain text and no closing tag follows.
TEST(TagClosing, TagInsideAStringIsSkipped) {
  EditorHarness h("let s = \"<b", std::filesystem::path("a.tsx"));
  h.place({0, 11});
  h.type(">");
  EXPECT_EQ(h.text(), "let s = \"<b>");
}

// The "<" in the attribute value must not count as the start of a tag. The search goes on to "<i",
// so the closer is </i> and not </b>.
TEST(TagClosing, QuotedLessThanInAnAttributeKeepsTheTagOpen) {
  EditorHarness h("<i x=\"<b\"", std::filesystem::path("a.html"));
  h.place({0, 9});
  h.type(">");
  EXPECT_EQ(h.text(), "<i x=\"<b\"></i>");
}

TEST(TextInput, MultiCharacterTextIsInsertedUnchanged) {
  EditorHarness h("");
  // Both characters arrive in one call. Pairing would have made "()" out of the first; here
  // nothing is added and no closer is remembered.
  h.window.input_handler()->replace_text_in_range(std::nullopt, "(x");
  EXPECT_EQ(h.text(), "(x");
  EXPECT_TRUE(h.ed().auto_closed.empty());
}

TEST(Pairing, AutoClosersOnOtherLinesSurviveAndShiftOnTheirLine) {
  EditorHarness h("\n");
  h.type("(");
  // The entry is the position of the added ")" itself, one past the opener.
  ASSERT_EQ(h.ed().auto_closed, (std::vector<BufferPos>{{0, 1}}));
  h.update([](Editor& e, auto& cx) {
    e.cursor = e.anchor = {1, 0};
    insert_text(e, "y", editor::EditKind::Typing, cx);
    e.cursor = e.anchor = {0, 0};
    insert_text(e, "ab", editor::EditKind::Typing, cx);
  });
  EXPECT_EQ(h.ed().auto_closed, (std::vector<BufferPos>{{0, 3}}));
}

TEST(Pairing, StepOverKeepsTheUndoStack) {
  EditorHarness h("");
  h.type("(");
  // Stepping over a closer only moves the caret. The text stays the same, so neither an undo step
  // nor a new revision may appear.
  auto steps = h.ed().undo_stack.size();
  auto revision = h.ed().revision;
  h.type(")");
  EXPECT_EQ(h.ed().undo_stack.size(), steps);
  EXPECT_EQ(h.ed().revision, revision);
}

TEST(Pairing, WrapIsItsOwnUndoStep) {
  EditorHarness h("word");
  h.type("x");
  // The cursor is after "word" and the anchor after the typed "x", so only the word is selected.
  h.place({0, 5}, BufferPos{0, 1});
  h.type("(");
  EXPECT_EQ(h.text(), "x(word)");
  h.keys("secondary-z");
  // One undo takes away both brackets but keeps the "x" typed just before, so the wrap did not
  // merge with the typing step.
  EXPECT_EQ(h.text(), "xword");
}

TEST(Pairing, APasteWithALineBreakForgetsAutoClosers) {
  EditorHarness h("");
  h.type("(");
  h.set_clipboard("a\nb");
  h.keys("secondary-v");
  EXPECT_TRUE(h.ed().auto_closed.empty());
}

TEST(BracketHighlight, IsCachedPerCursorAndRevision) {
  EditorHarness h("(a)");
  // With the caret before "(", the bracket is the one on its right and the partner is at column 2.
  auto pair = h.update([](Editor& e, auto&) { return bracket_pair_at_cursor(e); });
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->partner, (BufferPos{0, 2}));
  // The caret moves without an edit, so the revision stays the same. A result kept by revision
  // alone would still name the "(" here; the bracket must now be the ")" just before the caret.
  h.place({0, 3});
  pair = h.update([](Editor& e, auto&) { return bracket_pair_at_cursor(e); });
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->bracket, (BufferPos{0, 2}));
}

// "a", U+00E9, U+1F600: 7 bytes, 4 UTF-16 units.
const std::string kMixedLine = "a\xC3\xA9\xF0\x9F\x98\x80";

TEST(TextInput, RangesAreUtf16OnTheCursorLine) {
  EditorHarness h(kMixedLine + "\nsecond");
  // Byte 7 is the end of the mixed line, which is unit 4.
  h.place({0, 7});
  auto selected = input_selected_range(h.ed());
  EXPECT_EQ(selected.range, (gui::Utf16Range{4, 4}));
  auto [text, used] = input_text_for_range(h.ed(), {1, 2});
  EXPECT_EQ(text, "\xC3\xA9");
  EXPECT_EQ(used, (gui::Utf16Range{1, 2}));
  // Unit 3 splits the emoji's surrogate pair. The empty range moves to the end of that character,
  // and the range actually used is returned with the text.
  auto [inside, moved] = input_text_for_range(h.ed(), {3, 3});
  EXPECT_EQ(inside, "");
  EXPECT_EQ(moved, (gui::Utf16Range{4, 4}));
  // The cursor is before the anchor. The range still runs from low to high, and the direction is
  // carried by reversed.
  h.place({0, 1}, BufferPos{0, 7});
  EXPECT_EQ(input_selected_range(h.ed()).range, (gui::Utf16Range{1, 4}));
  EXPECT_TRUE(input_selected_range(h.ed()).reversed);
  // Offsets cover the cursor's line only, so a selection that ends on another line is reported as
  // an empty range at the cursor.
  h.place({0, 1}, BufferPos{1, 2});
  EXPECT_EQ(input_selected_range(h.ed()).range, (gui::Utf16Range{1, 1}));
}

TEST(TextInput, CompositionIsMarkedThenCommittedWithoutPairing) {
  EditorHarness h("x");
  h.place({0, 1});
  auto* input = h.window.input_handler();
  // A typed "(" at the end of this line would pair; as composition text it goes in alone.
  input->replace_and_mark_text_in_range(std::nullopt, "(", std::nullopt);
  EXPECT_EQ(h.text(), "x(");
  EXPECT_EQ(input->marked_text_range(), (gui::Utf16Range{1, 2}));
  // The new text replaces the marked "(". The last argument is a selection counted from the start
  // of the new text: one unit in is after the accented letter, which is byte column 1 + 2 = 3.
  input->replace_and_mark_text_in_range(std::nullopt, "\xC3\xA9t", gui::Utf16Range{1, 1});
  EXPECT_EQ(h.text(), "x\xC3\xA9t");
  EXPECT_EQ(h.cursor(), (BufferPos{0, 3}));
  EXPECT_EQ(input->marked_text_range(), (gui::Utf16Range{1, 3}));
  // The commit replaces both marked units and ends the composition, and this "(" gets no closer
  // either.
  input->replace_text_in_range(std::nullopt, "(");
  EXPECT_EQ(h.text(), "x(");
  EXPECT_EQ(h.cursor(), (BufferPos{0, 2}));
  EXPECT_EQ(input->marked_text_range(), std::nullopt);
}

TEST(TextInput, ARangeReplacesThatPartOfTheCursorLine) {
  EditorHarness h(kMixedLine);
  h.place({0, 7});
  // Units 1 to 4 cover the accented letter and the emoji, six bytes in all, so only "a" is left
  // before the "b".
  h.window.input_handler()->replace_text_in_range(gui::Utf16Range{1, 4}, "b");
  EXPECT_EQ(h.text(), "ab");
  // A range given backwards is read as 0 to 1, which deletes the "a".
  h.window.input_handler()->replace_text_in_range(gui::Utf16Range{1, 0}, "");
  EXPECT_EQ(h.text(), "b");
}

TEST(TextInput, UnmarkKeepsTheText) {
  EditorHarness h("");
  auto* input = h.window.input_handler();
  input->replace_and_mark_text_in_range(std::nullopt, "ka", std::nullopt);
  // Ending the composition drops only the mark; the letters stay in the buffer as ordinary text.
  input->unmark_text();
  EXPECT_EQ(input->marked_text_range(), std::nullopt);
  EXPECT_EQ(h.text(), "ka");
}

}  // namespace
