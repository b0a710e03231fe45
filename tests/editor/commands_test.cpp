// Cursor moves and editing commands, driven by their default keystrokes.
#include <gtest/gtest.h>

#include <string>

#include "editor/editing.h"
#include "editor/motion.h"
#include "editor_harness.h"
#include "escaped_text.h"
#include "settings/update.h"

using editor::Editor;
using editor_test::EditorHarness;
using text::BufferPos;

namespace {

// A text with the cursor and the anchor placed, keystrokes, and what they leave.
struct KeyCase {
  std::string name;
  // The extension matters: the same keys give other results in "a.py" or "a.txt" than in "a.rs".
  std::string file;
  std::string text;
  // Row and column count from zero, and the column is in bytes: 4 is the end of "ae\xCC\x81",
  // which shows two characters.
  BufferPos cursor;
  // The other end of the selection, which may lie before or after the cursor; without a value the
  // case starts with nothing selected.
  std::optional<BufferPos> anchor;
  // Keystrokes separated by spaces, pressed from left to right.
  std::string keys;
  std::string expected;
  BufferPos expected_cursor;
  // Left out when the keys should leave no selection; the test then expects the anchor to sit on
  // the cursor.
  std::optional<BufferPos> expected_anchor = std::nullopt;
};

// The text's start only, so that a long text does not widen every line of the test log;
// a backslash in the keys is spelled out: the test runner's lists take it as an escape.
void PrintTo(const KeyCase& c, std::ostream* os) {
  constexpr std::size_t kShown = 24;
  *os << c.name << " " << escaped(std::string_view(c.text).substr(0, kShown))
      << (c.text.size() > kShown ? "..." : "") << " keys ";
  for (char k : c.keys) *os << (k == '\\' ? std::string("backslash") : std::string(1, k));
}

class Keystrokes : public testing::TestWithParam<KeyCase> {};

// Runs one case: place the cursor and anchor, press the keys, then compare the text and both ends
// of the selection. The anchor is compared in every case, so a command that leaves a stray
// selection fails even if its text and cursor are right.
TEST_P(Keystrokes, LeaveTheTextAndSelection) {
  const KeyCase& c = GetParam();
  EditorHarness h(c.text, std::filesystem::path(c.file));
  h.place(c.cursor, c.anchor);
  h.keys(c.keys);
  EXPECT_EQ(h.text(), c.expected) << escaped(h.text());
  EXPECT_EQ(h.cursor(), c.expected_cursor);
  EXPECT_EQ(h.anchor(), c.expected_anchor.value_or(c.expected_cursor));
}

// Moves and selections only, so each case expects its text back unchanged. Some results worked
// out: from column 10 the cursor passes "abc" at its end and returns to 10 on the next long line.
// With a goal of 2, a tab four columns wide is stepped over, giving byte 1. In "foo bar  " a word
// move left from 9 skips the two spaces to 7, then "bar" to 4. In "f(a, (b))" the forward jump
// from 1 stops before the closer at 8, while the backward jump from 9 stops after the opener, at
// 2.
INSTANTIATE_TEST_SUITE_P(
    Motion, Keystrokes,
    testing::Values(
        KeyCase{"UpOnFirstLineGoesToStart", "a.rs", "abc\nd", {0, 2}, {}, "up", "abc\nd", {0, 0}},
        KeyCase{
            "DownOnLastLineGoesToEnd", "a.rs", "abc\nde", {1, 0}, {}, "down", "abc\nde", {1, 2}},
        KeyCase{"GoalColumnSurvivesAShortLine",
                "a.rs",
                "0123456789ab\nabc\n0123456789ab",
                {0, 10},
                {},
                "down down",
                "0123456789ab\nabc\n0123456789ab",
                {2, 10}},
        KeyCase{"TabStraddlingTheGoalIsSteppedOver",
                "a.rs",
                "ab\n\tx",
                {0, 2},
                {},
                "down",
                "ab\n\tx",
                {1, 1}},
        KeyCase{"LineStartTogglesIndentAndColumnZero",
                "a.rs",
                "    abc",
                {0, 7},
                {},
                "home",
                "    abc",
                {0, 4}},
        KeyCase{"LineStartTwice", "a.rs", "    abc", {0, 7}, {}, "home home", "    abc", {0, 0}},
        KeyCase{
            "LineStartThrice", "a.rs", "    abc", {0, 7}, {}, "home home home", "    abc", {0, 4}},
        KeyCase{"LeftCollapsesToSelectionStart",
                "a.rs",
                "aaaaaa\naaaaaa\naaaaaa",
                {1, 3},
                BufferPos{2, 5},
                "left",
                "aaaaaa\naaaaaa\naaaaaa",
                {1, 3}},
        KeyCase{"RightCollapsesToSelectionEnd",
                "a.rs",
                "abcdef",
                {0, 1},
                BufferPos{0, 4},
                "right",
                "abcdef",
                {0, 4}},
        KeyCase{"LeftStepsOverAGraphemeCluster",
                "a.rs",
                "ae\xCC\x81",
                {0, 4},
                {},
                "left",
                "ae\xCC\x81",
                {0, 1}},
        KeyCase{"LeftAtColumnZeroGoesToPreviousLineEnd",
                "a.rs",
                "ab\ncd",
                {1, 0},
                {},
                "left",
                "ab\ncd",
                {0, 2}},
        KeyCase{"ShiftRightExtends",
                "a.rs",
                "abc",
                {0, 0},
                {},
                "shift-right shift-right",
                "abc",
                {0, 2},
                BufferPos{0, 0}},
        KeyCase{"WordRight",
                "a.rs",
                "foo.bar baz",
                {0, 0},
                {},
                "alt-right alt-right",
                "foo.bar baz",
                {0, 4}},
        KeyCase{"WordRightAtLineEndGoesToNextLine",
                "a.rs",
                "ab\ncd",
                {0, 2},
                {},
                "ctrl-right",
                "ab\ncd",
                {1, 0}},
        KeyCase{"WordLeftSkipsSpacesThenAWord",
                "a.rs",
                "foo bar  ",
                {0, 9},
                {},
                "ctrl-left",
                "foo bar  ",
                {0, 4}},
        KeyCase{"SelectWordLeft",
                "a.rs",
                "foo bar",
                {0, 7},
                {},
                "ctrl-shift-left",
                "foo bar",
                {0, 4},
                BufferPos{0, 7}},
        KeyCase{"End", "a.rs", "abc\nd", {0, 1}, {}, "end", "abc\nd", {0, 3}},
        KeyCase{"DocEndAndSelectDocStart",
                "a.rs",
                "ab\ncd",
                {0, 1},
                {},
                "ctrl-end ctrl-shift-home",
                "ab\ncd",
                {0, 0},
                BufferPos{1, 2}},
        KeyCase{"SelectAll",
                "a.rs",
                "ab\ncd",
                {0, 1},
                {},
                "secondary-a",
                "ab\ncd",
                {1, 2},
                BufferPos{0, 0}},
        KeyCase{"JumpToBracketForward",
                "a.rs",
                "f(a, (b))",
                {0, 1},
                {},
                "secondary-shift-\\",
                "f(a, (b))",
                {0, 8}},
        KeyCase{"JumpToBracketBackLandsInsideTheOpener",
                "a.rs",
                "f(a, (b))",
                {0, 9},
                {},
                "secondary-|",
                "f(a, (b))",
                {0, 2}},
        KeyCase{"PageDownUsesA600PxViewportBeforeLayout",
                "a.rs",
                std::string(100, '\n'),
                {0, 0},
                {},
                "pagedown",
                std::string(100, '\n'),
                {28, 0}},
        KeyCase{"NextOccurrenceSelectsTheIdentifier",
                "a.rs",
                "let my_var2(x)",
                {0, 6},
                {},
                "secondary-d",
                "let my_var2(x)",
                {0, 11},
                BufferPos{0, 4}},
        KeyCase{"NextOccurrenceSelectsASpaceRun",
                "a.rs",
                "a   b",
                {0, 2},
                {},
                "secondary-d",
                "a   b",
                {0, 4},
                BufferPos{0, 1}},
        KeyCase{"NextOccurrenceFindsTheNextOne",
                "a.rs",
                "ab x ab\nab",
                {0, 2},
                BufferPos{0, 0},
                "secondary-d",
                "ab x ab\nab",
                {0, 7},
                BufferPos{0, 5}},
        KeyCase{"NextOccurrenceWrapsToTheFirst",
                "a.rs",
                "ab x ab\nab",
                {1, 2},
                BufferPos{1, 0},
                "secondary-d",
                "ab x ab\nab",
                {0, 2},
                BufferPos{0, 0}},
        KeyCase{"NextOccurrenceOfAUniqueTextSelectsItAgain",
                "a.rs",
                "a\nbc\nd",
                {2, 1},
                BufferPos{1, 1},
                "secondary-d",
                "a\nbc\nd",
                {2, 1},
                BufferPos{1, 1}}),
    [](const auto& info) { return info.param.name; });

// Commands that edit, with the cursor carried along. The deleted block runs from {2, 3} to {4, 0},
// so rows 2 and 3 go, row 4 stays, and column 3 is cut to 1 because "4" is one byte long. Enter
// between braces indents the inner line by four more than the 2 it started with, giving {1, 6}.
// Commenting puts "// " at the smallest indent, 4, which moves the cursor from 5 to 8, and it
// skips blank lines. Tab at column 6 adds two spaces to reach 8, and at 8 it adds four.
INSTANTIATE_TEST_SUITE_P(
    Commands, Keystrokes,
    testing::Values(
        KeyCase{"DeleteOnlyLine", "a.rs", "abc", {0, 2}, {}, "secondary-shift-k", "", {0, 0}},
        KeyCase{"DeleteLineBlockEndingAtColumnZero",
                "a.rs",
                "0\n1\n22222\n33333\n4",
                {2, 3},
                BufferPos{4, 0},
                "secondary-shift-k",
                "0\n1\n4",
                {2, 1}},
        KeyCase{"MoveLineUpOnFirstLineDoesNothing",
                "a.rs",
                "a\nb",
                {0, 0},
                {},
                "alt-up",
                "a\nb",
                {0, 0}},
        KeyCase{"MoveLineDownOnLastLineDoesNothing",
                "a.rs",
                "a\nb",
                {1, 0},
                {},
                "alt-down",
                "a\nb",
                {1, 0}},
        KeyCase{"MoveTwoLinesDown",
                "a.rs",
                "l0\nl1---\nl2---\nl3",
                {2, 5},
                BufferPos{1, 0},
                "alt-down",
                "l0\nl3\nl1---\nl2---",
                {3, 5},
                BufferPos{2, 0}},
        KeyCase{"MoveLineUp", "a.rs", "a\nb\nc", {2, 1}, {}, "alt-up", "a\nc\nb", {1, 1}},
        KeyCase{"DuplicateDownSelectsTheCopy",
                "a.rs",
                "a\nb",
                {0, 1},
                {},
                "alt-shift-down",
                "a\na\nb",
                {1, 1}},
        KeyCase{"DuplicateUpKeepsTheUpperCopy",
                "a.rs",
                "a\nb",
                {0, 1},
                {},
                "alt-shift-up",
                "a\na\nb",
                {0, 1}},
        KeyCase{"NewLineAboveKeepsIndent",
                "a.rs",
                "  ab",
                {0, 3},
                {},
                "secondary-shift-enter",
                "  \n  ab",
                {0, 2}},
        KeyCase{"NewLineBelow",
                "a.rs",
                "  ab\nc",
                {0, 1},
                {},
                "secondary-enter",
                "  ab\n  \nc",
                {1, 2}},
        KeyCase{"NewlineBetweenBraces",
                "a.rs",
                "  f() {}",
                {0, 7},
                {},
                "enter",
                "  f() {\n      \n  }",
                {1, 6}},
        KeyCase{"NewlineAfterColonInPython",
                "a.py",
                "if x:",
                {0, 5},
                {},
                "enter",
                "if x:\n    ",
                {1, 4}},
        KeyCase{
            "NewlineAfterColonElsewhere", "a.rs", "if x:", {0, 5}, {}, "enter", "if x:\n", {1, 0}},
        KeyCase{"NewlineInsideIndentCutsIt",
                "a.rs",
                "        x",
                {0, 2},
                {},
                "enter",
                "  \n        x",
                {1, 2}},
        KeyCase{"NewlineReplacesTheSelection",
                "a.rs",
                "abcd",
                {0, 3},
                BufferPos{0, 1},
                "shift-enter",
                "a\nd",
                {1, 0}},
        KeyCase{"CommentAllWhenOneLacksIt",
                "a.rs",
                "// a\n\nb",
                {2, 1},
                BufferPos{0, 0},
                "secondary-/",
                "// // a\n\n// b",
                {2, 4},
                BufferPos{0, 3}},
        KeyCase{"UncommentKeepsIndent",
                "a.rs",
                "    // x\n//y",
                {1, 3},
                BufferPos{0, 0},
                "secondary-/",
                "    x\ny",
                {1, 1},
                BufferPos{0, 0}},
        KeyCase{"CommentAtTheSmallestIndent",
                "a.rs",
                "        a\n    b",
                {1, 5},
                BufferPos{0, 0},
                "secondary-/",
                "    //     a\n    // b",
                {1, 8},
                BufferPos{0, 0}},
        KeyCase{
            "CommentNeedsALineCommentToken", "a.txt", "a", {0, 0}, {}, "secondary-/", "a", {0, 0}},
        KeyCase{"IndentToTheNextMultipleOfFour",
                "a.rs",
                "abcdef",
                {0, 6},
                {},
                "tab",
                "abcdef  ",
                {0, 8}},
        KeyCase{"IndentAtAMultipleOfFour",
                "a.rs",
                "abcdefgh",
                {0, 8},
                {},
                "tab",
                "abcdefgh    ",
                {0, 12}},
        KeyCase{"IndentTwoLinesKeepsColumnZero",
                "a.rs",
                "a\n\nb",
                {2, 1},
                BufferPos{0, 0},
                "secondary-]",
                "    a\n\n    b",
                {2, 5},
                BufferPos{0, 0}},
        KeyCase{"OutdentRemovesTwoSpacesBeforeATab",
                "a.rs",
                "  \tx",
                {0, 4},
                {},
                "shift-tab",
                "\tx",
                {0, 2}},
        KeyCase{"OutdentRemovesATab", "a.rs", "\t\tx", {0, 3}, {}, "secondary-[", "\tx", {0, 2}},
        KeyCase{"DeleteJoinsLines", "a.rs", "ab\ncd", {0, 2}, {}, "delete", "abcd", {0, 2}},
        KeyCase{"DeleteAtTextEnd", "a.rs", "ab", {0, 2}, {}, "delete", "ab", {0, 2}},
        KeyCase{"DeleteWordRight", "a.rs", "foo bar", {0, 3}, {}, "ctrl-delete", "foo", {0, 3}},
        KeyCase{"DeleteWordLeft", "a.rs", "foo bar", {0, 7}, {}, "alt-backspace", "foo ", {0, 4}},
        KeyCase{"DeleteToLineStart",
                "a.rs",
                "ab\ncd",
                {1, 2},
                {},
                "ctrl-shift-backspace",
                "ab\n",
                {1, 0}},
        KeyCase{"DeleteToLineStartAtColumnZeroJoins",
                "a.rs",
                "ab\ncd",
                {1, 0},
                {},
                "ctrl-shift-backspace",
                "abcd",
                {0, 2}},
        KeyCase{"DeleteRemovesTheSelection",
                "a.rs",
                "abcd",
                {0, 3},
                BufferPos{0, 1},
                "delete",
                "ad",
                {0, 1}}),
    [](const auto& info) { return info.param.name; });

// With nothing selected the copy takes the line with its line feed. The paste goes in at the
// cursor rather than above the line, so "xyz" becomes "x" + "abc\n" + "yz".
TEST(Clipboard, CopyWithoutSelectionCopiesTheLineAndPasteSplitsAnother) {
  EditorHarness h("abc\nxyz");
  h.place({0, 1});
  h.keys("secondary-c");
  EXPECT_EQ(h.clipboard(), "abc\n");
  h.place({1, 1});
  h.keys("shift-insert");
  EXPECT_EQ(h.text(), "abc\nxabc\nyz");
}

// The last line has no line feed of its own, so the one before it goes too and no empty line is
// left behind. The clipboard still gets "cc\n", and column 2 is cut to 1 on the shorter line "b".
TEST(Clipboard, CutWithoutSelectionRemovesTheLine) {
  EditorHarness h("a\nb\ncc");
  h.place({2, 2});
  h.keys("secondary-x");
  EXPECT_EQ(h.text(), "a\nb");
  EXPECT_EQ(h.cursor(), (BufferPos{1, 1}));
  EXPECT_EQ(h.clipboard(), "cc\n");
}

TEST(Clipboard, CutAndPasteASelection) {
  EditorHarness h("one two");
  // The anchor lies before the cursor, so the selected text is bytes 3 to 7, the space included.
  h.place({0, 7}, BufferPos{0, 3});
  h.keys("shift-delete");
  EXPECT_EQ(h.text(), "one");
  EXPECT_EQ(h.clipboard(), " two");
  h.keys("home secondary-v");
  EXPECT_EQ(h.text(), " twoone");
  // The first paste left the cursor after " two", so this one goes in at column 4. Its CR LF
  // arrives in the text as a plain line feed.
  h.set_clipboard("x\r\ny");
  h.keys("secondary-v");
  EXPECT_EQ(h.text(), " twox\nyone");
}

// Positions are shown from one and in characters. Byte 6 of the first line follows five
// characters, since the accented letter takes two bytes, hence "Col 6". The selection counts "
// world" as 6, the line feed as 1 and "a" as 1, which makes 8.
TEST(CursorStatus, CountsCharactersAndTheSelection) {
  EditorHarness h("h\xC3\xA9llo world\nab");
  h.place({0, 6});
  EXPECT_EQ(cursor_status(h.ed()), "Ln 1, Col 6");
  h.place({1, 1}, BufferPos{0, 6});
  EXPECT_EQ(cursor_status(h.ed()), "Ln 2, Col 2 (8 selected)");
}

// At 20 px a line, 400 px hold 20 lines and a page is 18, two fewer. At 50 px only two whole lines
// fit, and the result is held at 1 so that a page move still gets somewhere.
TEST(PageSize, FollowsTheLaidOutLineHeight) {
  EditorHarness h("x");
  auto page = [&](float viewport) {
    return h.update([&](Editor& e, auto&) {
      // The layout is assigned first because the next line reaches through it.
      e.layout = editor::TextAreaLayout{};
      e.layout->line_height = 20;
      e.viewport_height = viewport;
      return page_lines(e);
    });
  };
  EXPECT_EQ(page(400), 18u);
  EXPECT_EQ(page(50), 1u);
}

// Going down from column 10 lands at the end of "abc", column 3, with 10 kept as the goal. Typing
// "x" moves the cursor to 4 and drops that goal, so the next move down lands at column 4 instead
// of 10.
TEST(GoalColumn, TypingForgetsIt) {
  EditorHarness h("0123456789ab\nabc\n0123456789ab");
  h.place({0, 10});
  h.keys("down");
  h.type("x");
  h.keys("down");
  EXPECT_EQ(h.cursor(), (BufferPos{2, 4}));
}

// The harness's clock is moved by hand, so the switch can be pinned to the millisecond: still
// visible at 529, hidden at 530, visible again at 1060.
TEST(CaretBlink, HidesAfter530msAndShowsAgainOnAMove) {
  EditorHarness h("abc");
  EXPECT_TRUE(h.ed().cursor_visible);
  h.advance(529);
  EXPECT_TRUE(h.ed().cursor_visible);
  h.advance(1);
  EXPECT_FALSE(h.ed().cursor_visible);
  h.advance(530);
  EXPECT_TRUE(h.ed().cursor_visible);
  // The key comes 300 ms into a visible phase. Had the move not restarted the count, the caret
  // would have gone 230 ms later, within the next 300 ms step.
  h.advance(300);
  h.keys("right");
  h.advance(300);
  EXPECT_TRUE(h.ed().cursor_visible);  // the move restarted the pause
  // 300 + 230 makes 530 ms since the move, so the caret hides a full pause after the key.
  h.advance(230);
  EXPECT_FALSE(h.ed().cursor_visible);
}

// Settings changes without a window to redraw.
struct NoWindow : settings::SettingsWindow {
  void set_background_appearance(settings::WindowBackground) override {}
  void refresh() override {}
};

TEST(CaretBlink, NeverHidesWhileBlinkingIsOff) {
  NoWindow window;
  // Blinking is switched off before the harness is built, so the editor starts out under that
  // setting.
  settings::update(window, false, [](settings::Settings& s) { s.cursor_blink = false; });
  EditorHarness h("abc");
  // The first step alone would catch a caret that hides after one pause; the further ones catch
  // one that starts blinking late.
  for (int i = 0; i < 4; ++i) {
    h.advance(530);
    EXPECT_TRUE(h.ed().cursor_visible);
  }
  // The settings are not part of the harness and outlive this test, so blinking is put back for
  // the tests that follow. The loop uses EXPECT, which does not return on failure, so this line is
  // reached even then.
  settings::update(window, false, [](settings::Settings& s) { s.cursor_blink = true; });
}

// Rows count from zero and the last one may lie past the text: 7 is cut to row 2, whose end is {2,
// 3}. The cursor goes to the start of the range and the anchor to its end, the reverse of a
// selection made by moving down.
TEST(SelectLines, SelectsWholeLinesAndCentres) {
  EditorHarness h("a\nbb\nccc");
  h.update([](Editor& e, auto& cx) { select_lines(e, 1, 7, cx); });
  EXPECT_EQ(h.cursor(), (BufferPos{1, 0}));
  EXPECT_EQ(h.anchor(), (BufferPos{2, 3}));
  EXPECT_TRUE(h.ed().center_cursor);
}

// At 20 px a line, the 400 px viewport spans rows 0 to 19 from the top of the text. Row 10 is well
// inside and leaves the view alone. Row 19 would end exactly at 400 px and already counts as
// hidden, so the usable range is a little shorter than the viewport.
TEST(GoToPosition, CentresOnlyAHiddenLine) {
  EditorHarness h(std::string(200, '\n'));
  h.update([](Editor& e, auto& cx) {
    // Line height and viewport are set by hand, since the visible range depends on them; the
    // second call below relies on the same values.
    e.layout = editor::TextAreaLayout{};
    e.layout->line_height = 20;
    e.viewport_height = 400;
    go_to_position(e, {10, 0}, cx);
  });
  // Checked before the second jump, because that one sets the flag.
  EXPECT_FALSE(h.ed().center_cursor);
  h.update([](Editor& e, auto& cx) { go_to_position(e, {19, 0}, cx); });
  EXPECT_TRUE(h.ed().center_cursor);
}

// Gives the first and last row, both included. The selection from {0, 1} to {2, 0} takes in
// nothing of row 2, so the answer is 0 to 1. Line commands need this, or they would also change
// the line below the one the user sees selected.
TEST(SelectedLines, LeaveOutAnEndAtColumnZero) {
  EditorHarness h("a\nb\nc");
  h.place({2, 0}, BufferPos{0, 1});
  EXPECT_EQ(selected_lines(h.ed()), (std::pair<std::size_t, std::size_t>{0, 1}));
  // An empty selection at column zero still stands for its own row; leaving that row out would put
  // the end before the start.
  h.place({0, 0}, BufferPos{0, 0});
  EXPECT_EQ(selected_lines(h.ed()), (std::pair<std::size_t, std::size_t>{0, 0}));
}

// Blanks and tabs before the closer are skipped. The word "end" must stand whole: "end x" counts,
// while "endless" does not.
TEST(LineStartsWithCloser, RecognisesClosersAndEnd) {
  EditorHarness h("  }\n\tend\nendless\nend x\n x");
  EXPECT_TRUE(line_starts_with_closer(h.ed(), 0));
  EXPECT_TRUE(line_starts_with_closer(h.ed(), 1));
  EXPECT_FALSE(line_starts_with_closer(h.ed(), 2));
  EXPECT_TRUE(line_starts_with_closer(h.ed(), 3));
  EXPECT_FALSE(line_starts_with_closer(h.ed(), 4));
}

}  // namespace
