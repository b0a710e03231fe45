// Construction, the edit path with merged undo, and the whole-text operations.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "editor/history.h"
#include "editor/text_area.h"
#include "editor_harness.h"

using editor::EditKind;
using editor::Editor;
using editor_test::EditorHarness;
using text::BufferPos;

namespace {

// Each copy ends in a newline, the last included, so two results can be concatenated without
// running a line of one into the other.
std::string lines(std::size_t count, const std::string& line) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += line + "\n";
  return text;
}

TEST(EditorCreate, EmptyTextGivesOneLineAndAnUnmodifiedEditor) {
  EditorHarness h("");
  EXPECT_EQ(h.ed().buffer.line_count(), 1u);
  EXPECT_EQ(h.cursor(), (BufferPos{0, 0}));
  EXPECT_EQ(h.ed().indent_unit, "    ");
  EXPECT_FALSE(is_modified(h.ed()));
  EXPECT_EQ(h.ed().language->name, "Rust");
  EXPECT_EQ(h.ed().viewport_height, 600);
}

// The harness fills in main.rs when no path is passed, so the missing path has to be given
// explicitly as nullopt.
TEST(EditorCreate, NoPathMeansPlainText) {
  EditorHarness h("x", std::nullopt);
  EXPECT_EQ(h.ed().language->name, "Plain Text");
}

// `text` is the file's content and `unit` the single indent step the editor is expected to pick
// for it.
struct IndentCase {
  std::string name;
  std::string text;
  std::string unit;
};

// Printed in test names and failures as readable text, not as the object's bytes.
void PrintTo(const IndentCase& c, std::ostream* os) {
  *os << c.name;
}

class IndentDetection : public testing::TestWithParam<IndentCase> {};

TEST_P(IndentDetection, ChoosesTheUnit) {
  EditorHarness h(GetParam().text);
  EXPECT_EQ(h.ed().indent_unit, GetParam().unit);
}

// A tab needs a strict majority: 10 against 10 gives four spaces, 11 against 10 gives a tab. In
// the third case the 50 tab lines would win 50 to 0 if they were read, so the expected spaces
// prove that lines after the 2000th are ignored. In the last case three lines start with a space
// and then a tab; counted as spaces they would win 3 to 1, but the one plain tab line decides.
INSTANTIATE_TEST_SUITE_P(
    Files, IndentDetection,
    testing::Values(
        IndentCase{"TieGivesSpaces", lines(10, "\tx") + lines(10, "  x"), "    "},
        IndentCase{"MoreTabsGiveATab", lines(11, "\tx") + lines(10, "  x"), "\t"},
        IndentCase{"OnlyTheFirst2000LinesCount", lines(2000, "x") + lines(50, "\tx"), "    "},
        IndentCase{"SpaceThenTabCountsForNeither", lines(3, " \tx") + lines(1, "\tx"), "\t"}),
    [](const auto& info) { return info.param.name; });

// Paths name the same file when their components do, empty ones and "." past the first
// left out; nothing else (case, "..", a leading ".") is made alike.
TEST(SameFilePath, ComparesTheComponentsLeftAfterEmptyOnesAndDots) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"/p/src/a.cpp", "/p/src/a.cpp", true},
      {"/p/src/a.cpp", "/p//src/a.cpp", true},
      {"/p/src/a.cpp", "/p/./src/a.cpp", true},
      {"/p/src/", "/p/src", true},
      {"/p/src/a.cpp", "/p/src/b.cpp", false},
      {"/p/src/a.cpp", "/p/src", false},
      {"/p/src", "/p/src/a.cpp", false},
      {"/p/src/a.cpp", "/P/src/a.cpp", false},
      {"./a.cpp", "a.cpp", false},
      {"./a.cpp", "./a.cpp", true},
      {"/p/x/../a.cpp", "/p/a.cpp", false},
      {"p/a.cpp", "/p/a.cpp", false},
      {"", "", true},
      {"/", "/", true},
  };
  for (const Case& c : cases) {
    // Both argument orders are checked, since a comparison that stops at the end of the shorter
    // path could pass one way and fail the other.
    EXPECT_EQ(editor::same_file_path(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(editor::same_file_path(c.b, c.a), c.same) << c.b << " / " << c.a;
  }
}

TEST(EditorModified, UndoBackToSavedTextIsUnmodifiedButANewEditIsNot) {
  EditorHarness h("abc");
  h.type("x");
  EXPECT_TRUE(is_modified(h.ed()));
  h.keys("secondary-z");
  EXPECT_FALSE(is_modified(h.ed()));
  h.keys("secondary-shift-z");
  EXPECT_TRUE(is_modified(h.ed()));
  // The buffer is back at its saved state here. The typed y and the backspace then give the same
  // text by way of new edits, and the editor still counts as modified, so equal text alone does
  // not clear the flag.
  h.keys("secondary-z");
  h.type("y");
  h.keys("backspace");
  EXPECT_EQ(h.text(), "abc");
  EXPECT_TRUE(is_modified(h.ed()));
}

TEST(EditorRetarget, MovesPathAndRootIntoTheRenamedFolder) {
  EditorHarness h("x", std::filesystem::path("/project/src/a.rs"));
  int changed = 0;
  auto sub = h.app.subscribe<editor::EditorEvent>(
      h.editor, [&](auto, const editor::EditorEvent& e, gui::App&) {
        // The bool adds 0 or 1, so events of other kinds leave the count alone.
        changed += std::holds_alternative<editor::EditorEvent::PathChanged>(e.value);
      });
  // Neither the editor's path nor its root lies under /elsewhere, so nothing moves and no event is
  // sent.
  h.update([](Editor& e, auto& cx) { retarget(e, "/elsewhere", "/other", cx); });
  EXPECT_EQ(changed, 0);
  // The old folder is given with a trailing slash and still matches. The rest of the path, a.rs,
  // is carried over to the new folder, while the root /project lies outside src and stays.
  h.update([](Editor& e, auto& cx) { retarget(e, "/project/src/", "/project/lib", cx); });
  EXPECT_EQ(h.ed().path, std::filesystem::path("/project/lib/a.rs"));
  EXPECT_EQ(h.ed().root, std::filesystem::path("/project"));
  EXPECT_EQ(changed, 1);
  // Here the old path is the file itself, and the new extension makes the editor choose its
  // language again.
  h.update([](Editor& e, auto& cx) { retarget(e, "/project/lib/a.rs", "/project/lib/a.py", cx); });
  EXPECT_EQ(h.ed().language->name, "Python");
  // Path and root both lie under /project and move together, yet the count rises only to 3 over
  // the last two calls.
  h.update([](Editor& e, auto& cx) { retarget(e, "/project", "/moved", cx); });
  EXPECT_EQ(h.ed().root, std::filesystem::path("/moved"));
  EXPECT_EQ(h.ed().path, std::filesystem::path("/moved/lib/a.py"));
  EXPECT_EQ(changed, 3);
}

// Undo merging, with the time between the steps given.
struct MergeCase {
  std::string name;
  std::vector<std::pair<int, std::string>> steps;  // wait ms, then "@keys" or text
  // The whole text expected when all steps have run and undo was pressed once.
  std::string after_one_undo;
};

void PrintTo(const MergeCase& c, std::ostream* os) {
  *os << c.name;
}

class UndoMerging : public testing::TestWithParam<MergeCase> {};

TEST_P(UndoMerging, OneUndoTakesBackOneStep) {
  EditorHarness h("");
  // Gives the paste steps something to insert; the other cases never read it.
  h.set_clipboard("p");
  for (const auto& [wait, step] : GetParam().steps) {
    // The wait comes before its step, so each number is the gap since the step before. The clock
    // is manual and typing does not advance it, so the characters within one step are 0 ms apart.
    h.advance(wait);
    if (step.starts_with('@')) {
      h.keys(step.substr(1));
    } else {
      h.type(step);
    }
  }
  h.keys("secondary-z");
  EXPECT_EQ(h.text(), GetParam().after_one_undo);
}

// The gap is measured from the previous edit, not from the start of the run: four letters 800 ms
// apart span 2400 ms and still undo as one. The limit is exclusive, so exactly 900 ms starts a new
// step. In the move case c follows b by only 200 ms, so it is the cursor move that separates them.
// In the last case both deletions, "abc def" to "abc de" to "abc ", come back with one undo.
INSTANTIATE_TEST_SUITE_P(
    Steps, UndoMerging,
    testing::Values(
        MergeCase{"TypingWithin900msMerges", {{0, "a"}, {100, "b"}, {100, "c"}}, ""},
        MergeCase{"LongRunKeepsMergingWhileGapsStayShort",
                  {{0, "a"}, {800, "b"}, {800, "c"}, {800, "d"}},
                  ""},
        MergeCase{"ASecondApartStartsANewStep", {{0, "a"}, {1000, "b"}}, "a"},
        MergeCase{"Exactly900msStartsANewStep", {{0, "a"}, {900, "b"}}, "a"},
        MergeCase{"TypingThenBackspaceAreTwoSteps", {{0, "ab"}, {100, "@backspace"}}, "ab"},
        MergeCase{"PastesNeverMerge", {{0, "@secondary-v"}, {100, "@secondary-v"}}, "p"},
        MergeCase{"AMoveEndsMerging", {{0, "ab"}, {100, "@left"}, {100, "c"}}, "ab"},
        MergeCase{"DeletionsMergeWithEachOther",
                  {{0, "abc def"}, {1000, "@backspace"}, {100, "@alt-backspace"}},
                  "abc def"}),
    [](const auto& info) { return info.param.name; });

TEST(UndoStack, KeepsAtMost500Steps) {
  EditorHarness h("");
  // Command edits do not merge even with no time between them, so 501 insertions make 501 steps
  // and push the oldest one out.
  for (int i = 0; i < 501; ++i)
    h.update([](Editor& e, auto& cx) { insert_text(e, "x", EditKind::Command, cx); });
  EXPECT_EQ(h.ed().undo_stack.size(), 500u);
  // More undos than there are steps: the last 100 find the stack empty and must change nothing.
  for (int i = 0; i < 600; ++i) h.keys("secondary-z");
  EXPECT_EQ(h.text(), "x");  // the state before the first edit is gone
}

TEST(UndoStack, AnEditEmptiesRedoAndUndoOnEmptyStackDoesNothing) {
  EditorHarness h("");
  int notified = 0;
  auto sub = h.app.observe(h.editor, [&](auto, gui::App&) { ++notified; });
  h.keys("secondary-z");
  EXPECT_EQ(notified, 0);
  h.type("a");
  h.keys("secondary-z");
  EXPECT_EQ(h.ed().redo_stack.size(), 1u);
  h.type("b");
  EXPECT_TRUE(h.ed().redo_stack.empty());
  // Typing b discarded the undone a, so there is nothing left to bring back.
  h.keys("ctrl-y");
  EXPECT_EQ(h.text(), "b");
}

TEST(UndoStack, UndoRestoresTheCursorAndRedoTheLaterState) {
  EditorHarness h("hello");
  h.place({0, 5});
  h.type("!");
  h.keys("secondary-z");
  EXPECT_EQ(h.cursor(), (BufferPos{0, 5}));
  h.keys("secondary-shift-z");
  EXPECT_EQ(h.text(), "hello!");
  EXPECT_EQ(h.cursor(), (BufferPos{0, 6}));
}

TEST(ReplaceAllText, SameTextRecordsNothing) {
  EditorHarness h("a\nb");
  // The revision is compared as well as the undo stack, so an edit that bypassed the history would
  // also be caught.
  auto revision = h.ed().revision;
  h.update([](Editor& e, auto& cx) { replace_all_text(e, "a\nb", cx); });
  EXPECT_EQ(h.ed().revision, revision);
  EXPECT_TRUE(h.ed().undo_stack.empty());
}

// `before` is the cursor in the original three lines, `after` where it must be once `replacement`
// is the whole text.
struct CursorMapCase {
  std::string name;
  std::string replacement;
  BufferPos before;
  BufferPos after;
};

void PrintTo(const CursorMapCase& c, std::ostream* os) {
  *os << c.name;
}

class ReplaceAllTextCursor : public testing::TestWithParam<CursorMapCase> {};

TEST_P(ReplaceAllTextCursor, MapsTheCursorAroundTheChangedLines) {
  EditorHarness h("one\ntwo\nthree");
  h.place(GetParam().before);
  h.update([&](Editor& e, auto& cx) { replace_all_text(e, GetParam().replacement, cx); });
  EXPECT_EQ(h.cursor(), GetParam().after);
  // However many lines differ, the replacement is one step, so a single undo takes it back.
  EXPECT_EQ(h.ed().undo_stack.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ReplaceAllTextCursor,
    testing::Values(CursorMapCase{"InsideTheChangeGoesToItsStart", "one\n2\nthree", {1, 1}, {1, 0}},
                    CursorMapCase{"AfterTheChangeStays", "one\n2\nthree", {2, 1}, {2, 1}},
                    CursorMapCase{
                        "AfterAGrownChangeMovesDown", "one\n2\n2b\nthree", {2, 1}, {3, 1}},
                    CursorMapCase{"BeforeTheChangeStays", "one\n2\nthree", {0, 2}, {0, 2}},
                    CursorMapCase{"ClampedToTheNewText", "one", {2, 1}, {0, 0}}),
    [](const auto& info) { return info.param.name; });

// The replacement comes with bare "\n", and its line break must still read back as "\r\n".
TEST(ReplaceAllText, KeepsCrlfLineEndings) {
  EditorHarness h("a\r\nb");
  h.update([](Editor& e, auto& cx) { replace_all_text(e, "a\nc", cx); });
  EXPECT_EQ(h.text(), "a\r\nc");
}

// `column` counts UTF-16 units, while the column in `pos` counts bytes.
struct Utf16Case {
  std::uint32_t line;
  std::uint32_t column;
  BufferPos pos;
};

void PrintTo(const Utf16Case& c, std::ostream* os) {
  *os << "line " << c.line << " unit " << c.column;
}

class LanguageServerPositions : public testing::TestWithParam<Utf16Case> {};

TEST_P(LanguageServerPositions, ConvertToByteColumns) {
  // The first line is a, a character of four bytes and two UTF-16 units, then b: 6 bytes, 4 units.
  // The literal is split because b is a hex digit and would otherwise be read as part of the \x80
  // escape.
  EditorHarness h(
      "a\xF0\x9F\x98\x80"
      "b\nxy");
  EXPECT_EQ(position_from_utf16(h.ed(), GetParam().line, GetParam().column), GetParam().pos);
}

INSTANTIATE_TEST_SUITE_P(Positions, LanguageServerPositions,
                         testing::Values(Utf16Case{0, 1, {0, 1}}, Utf16Case{0, 3, {0, 5}},
                                         Utf16Case{0, 2, {0, 5}}, Utf16Case{0, 99, {0, 6}},
                                         Utf16Case{7, 1, {1, 1}}));

TEST(LongestLine, GrowsWithEditsAndShrinksOnlyAfterInvalidation) {
  EditorHarness h("short\na much longer line\n\tx");
  EXPECT_EQ(h.update([](Editor& e, auto&) { return max_line_columns(e); }), 18u);
  h.place({0, 5});
  // Adds 25 columns to the 5 of "short", which makes this line the longest at 30.
  h.type(" and now the longest line");
  EXPECT_EQ(h.update([](Editor& e, auto&) { return max_line_columns(e); }), 30u);
  h.place({0, 0});
  // Removes the 30-column line, but the width is kept, so it may be larger than any line still
  // present.
  h.keys("secondary-shift-k");
  EXPECT_EQ(h.update([](Editor& e, auto&) { return max_line_columns(e); }), 30u);
  // Undo and redo end at the same text as before, but they drop the kept width, so it is measured
  // afresh as 18.
  h.keys("secondary-z secondary-shift-z");
  EXPECT_EQ(h.update([](Editor& e, auto&) { return max_line_columns(e); }), 18u);
}

TEST(AfterEdit, CutsTheLineStatesBackToTheEditedLine) {
  EditorHarness h("a\nb\nc\nd");
  // Asking for 10 lines stops at the buffer's 4, which gives 5 states: one before each line and
  // one after the last.
  h.update([](Editor& e, auto&) { ensure_line_states(e, 10); });
  EXPECT_EQ(h.ed().line_states.size(), 5u);
  h.place({1, 1});
  h.type("x");
  EXPECT_EQ(h.ed().line_states.size(), 2u);
  EXPECT_EQ(h.ed().recent_edit_lines.back(), 1u);
}

}  // namespace
