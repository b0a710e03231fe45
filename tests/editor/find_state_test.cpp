// Find and replace on an editor: matches kept in step with the query, the options and
// the text, stepping with wrap-around, replacing one or all, and the bar's life cycle.
#include <gtest/gtest.h>

#include <string>

#include "editor/find_state.h"
#include "editor_harness.h"

using editor::Editor;
using editor::FindOption;
using editor_test::EditorHarness;
using text::BufferPos;
using text::TextRange;

namespace {

// Opens the bar with the find keys and types the query into the find input.
void search(EditorHarness& h, const std::string& query) {
  // The bar has to be open before a query can be set. The query then arrives whole in one call, so
  // no search runs for its shorter beginnings.
  h.keys("secondary-f");
  h.update([&](Editor& e, auto& cx) { set_find_query(e, query, cx); });
}

// The cursor may lie before the anchor. Ordering the two lets a test compare the selected range
// whichever way it was made.
TextRange selection(const EditorHarness& h) {
  return {std::min(h.cursor(), h.anchor()), std::max(h.cursor(), h.anchor())};
}

// An empty query is a state of its own: no matches and no current one, but also no error, and the
// label stays blank instead of reading "No results".
TEST(Find, EmptyQueryHasNoMatchesAndNoError) {
  EditorHarness h("abc");
  search(h, "");
  ASSERT_TRUE(h.ed().find);
  EXPECT_TRUE(h.ed().find->matches.empty());
  EXPECT_FALSE(h.ed().find->current);
  EXPECT_FALSE(h.ed().find->invalid_pattern);
  EXPECT_EQ(find_label(h.ed()).text, "");
}

TEST(Find, TypingTheQuerySelectsTheFirstMatchAtOrAfterTheSelection) {
  EditorHarness h("ab\nab\nab");
  h.place({1, 1});
  search(h, "ab");
  EXPECT_EQ(selection(h), (TextRange{{2, 0}, {2, 2}}));
  EXPECT_EQ(find_label(h.ed()).text, "3 of 3");
  // All three "a" start before column 1 of the last line, so the search has to wrap.
  h.place({2, 1});
  h.update([](Editor& e, auto& cx) { set_find_query(e, "a", cx); });
  EXPECT_EQ(selection(h), (TextRange{{0, 0}, {0, 1}}));  // wrapped to the first
}

TEST(Find, AnEditRefreshesMatchesWithoutMovingTheSelection) {
  EditorHarness h("x ab\nab");
  search(h, "ab");
  h.keys("escape");
  // 200 ms outlast the closing fade of 130 ms, so the next search opens a new bar instead of
  // reviving the old one.
  h.advance(200);
  search(h, "ab");
  h.place({1, 2});
  h.type(" ab");
  // The line now reads "ab ab", with the cursor at its end. Passing false brings the matches up to
  // date but leaves the cursor at column 5, where setting a query would have selected a match.
  h.update([](Editor& e, auto& cx) { refresh_find(e, false, cx); });
  EXPECT_EQ(h.ed().find->matches.size(), 3u);
  EXPECT_EQ(h.cursor(), (BufferPos{1, 5}));
  EXPECT_EQ(h.ed().find->current, 2u);  // none follows: the last match
}

// Typing on searches only where the shorter query matched, but not across an edit or an
// option that lets the longer query match elsewhere.
TEST(Find, TypingOnAfterAnEditOrAnOptionFindsEveryMatch) {
  EditorHarness h("mark\nmar\nx");
  search(h, "mar");
  EXPECT_EQ(h.ed().find->matches.size(), 2u);
  h.update([](Editor& e, auto& cx) { set_find_query(e, "mark", cx); });
  EXPECT_EQ(h.ed().find->matches, (std::vector<TextRange>{{{0, 0}, {0, 4}}}));
  // The line without "mar" before the edit holds "marker" after it.
  h.update([](Editor& e, auto& cx) { set_find_query(e, "ma", cx); });
  h.place({2, 1});
  h.type(" marker");
  h.update([](Editor& e, auto& cx) { set_find_query(e, "mark", cx); });
  EXPECT_EQ(h.ed().find->matches.size(), 2u);
  // Whole words: "mar" finds the second line alone, "mark" the first.
  h.update([](Editor& e, auto& cx) { toggle_find_option(e, FindOption::WholeWord, cx); });
  h.update([](Editor& e, auto& cx) { set_find_query(e, "mar", cx); });
  EXPECT_EQ(h.ed().find->matches, (std::vector<TextRange>{{{1, 0}, {1, 3}}}));
  h.update([](Editor& e, auto& cx) { set_find_query(e, "mark", cx); });
  EXPECT_EQ(h.ed().find->matches, (std::vector<TextRange>{{{0, 0}, {0, 4}}}));
}

TEST(Find, StepsWrapBothWays) {
  EditorHarness h("a a a");
  search(h, "a");
  EXPECT_EQ(h.ed().find->current, 0u);
  // The matches start at columns 0, 4 and 2 apart: 0, 2 and 4. Stepping back from the first wraps
  // to the one at 4, and stepping on from there wraps to 0 again.
  h.keys("shift-f3");
  EXPECT_EQ(selection(h), (TextRange{{0, 4}, {0, 5}}));
  h.keys("f3");
  EXPECT_EQ(selection(h), (TextRange{{0, 0}, {0, 1}}));
  h.keys("f3 f3");
  EXPECT_EQ(h.ed().find->current, 2u);
}

TEST(Find, NextFromANonMatchSelectionStartsAtItsEnd) {
  EditorHarness h("a bb a bb a");
  search(h, "a");
  // The selection runs from 2 to 7 and holds the "a" at column 5. Stepping starts from its end, so
  // that match is passed over and the one at 10 is selected.
  h.place({0, 7}, BufferPos{0, 2});
  h.keys("f3");
  EXPECT_EQ(selection(h), (TextRange{{0, 10}, {0, 11}}));
}

TEST(Find, OptionsChangeTheMatches) {
  EditorHarness h("Foo foo foobar");
  search(h, "Foo");
  EXPECT_EQ(h.ed().find->matches.size(), 3u);
  h.update([](Editor& e, auto& cx) { toggle_find_option(e, FindOption::CaseSensitive, cx); });
  EXPECT_EQ(h.ed().find->matches.size(), 1u);
  // The first toggle switches case matching off again, so whole words are tested alone: "Foo" and
  // "foo" match and "foobar" does not.
  h.update([](Editor& e, auto& cx) {
    toggle_find_option(e, FindOption::CaseSensitive, cx);
    toggle_find_option(e, FindOption::WholeWord, cx);
  });
  EXPECT_EQ(h.ed().find->matches.size(), 2u);
}

TEST(Find, InvalidExpressionIsShownAndLiteralModeFindsParentheses) {
  EditorHarness h("f(x)");
  search(h, "(");
  EXPECT_EQ(h.ed().find->matches.size(), 1u);
  // Toggling an option searches again with the same query. The one literal match must not be left
  // behind once the pattern no longer compiles.
  h.update([](Editor& e, auto& cx) { toggle_find_option(e, FindOption::RegularExpression, cx); });
  EXPECT_TRUE(h.ed().find->invalid_pattern);
  EXPECT_TRUE(h.ed().find->matches.empty());
  EXPECT_EQ(find_label(h.ed()).text, "Invalid pattern");
}

TEST(Replace, ANonMatchSelectionIsOnlyMovedToTheNextMatch) {
  EditorHarness h("a b a");
  search(h, "a");
  // Selects the "b", which is not a match. Replacing then acts like a step forward, so the user
  // sees a match before it is changed.
  h.place({0, 2}, BufferPos{0, 3});
  h.update([&](Editor& e, auto& cx) {
    set_replace_text(e, "z", cx);
    replace_next(e, h.window, cx);
  });
  EXPECT_EQ(h.text(), "a b a");
  EXPECT_EQ(selection(h), (TextRange{{0, 4}, {0, 5}}));
}

TEST(Replace, EmptyReplacementDeletesTheMatchAndSelectsTheNext) {
  EditorHarness h("a b a");
  search(h, "a");
  // No replacement text was set, so the match is replaced by nothing. The second "a" moves from
  // column 4 to 3, and the selection has to follow the text as it is after the edit.
  h.update([&](Editor& e, auto& cx) { replace_next(e, h.window, cx); });
  EXPECT_EQ(h.text(), " b a");
  EXPECT_EQ(selection(h), (TextRange{{0, 3}, {0, 4}}));
}

TEST(Replace, TemplatesInRegularExpressionModeOnly) {
  EditorHarness h("key=value");
  search(h, "(\\w+)=(\\w+)");
  h.update([&](Editor& e, auto& cx) {
    // The toggle has to come before the replacement. Taken literally the query matches nothing; as
    // an expression it matches "key=value", and the match is then selected, which replace_next
    // needs in order to change it.
    toggle_find_option(e, FindOption::RegularExpression, cx);
    set_replace_text(e, "$2=$1", cx);
    replace_next(e, h.window, cx);
  });
  EXPECT_EQ(h.text(), "value=key");
  EditorHarness literal("key");
  search(literal, "key");
  literal.update([&](Editor& e, auto& cx) {
    // In literal mode the dollar sign has no special meaning, so "$1" goes into the text as typed.
    set_replace_text(e, "$1", cx);
    replace_next(e, literal.window, cx);
  });
  EXPECT_EQ(literal.text(), "$1");
}

TEST(Replace, AllIsOneUndoStepWithANotice) {
  EditorHarness h("a-a-a");
  // From the end of the text the search wraps and selects the first "a". All three matches are
  // replaced wherever the cursor is, and undo brings back that selection of columns 0 to 1.
  h.place({0, 5});
  search(h, "a");
  h.update([](Editor& e, auto& cx) {
    set_replace_text(e, "bb", cx);
    replace_all_matches(e, cx);
  });
  EXPECT_EQ(h.text(), "bb-bb-bb");
  ASSERT_TRUE(h.ed().notice);
  EXPECT_EQ(h.ed().notice->text, "Replaced 3 matches");
  h.update([](Editor& e, auto& cx) { undo(e, cx); });
  EXPECT_EQ(h.text(), "a-a-a");
  EXPECT_EQ(selection(h), (TextRange{{0, 0}, {0, 1}}));
}

TEST(Replace, AllDoesNothingWhileTheBarCloses) {
  EditorHarness h("a-a");
  search(h, "a");
  h.update([&](Editor& e, auto& cx) {
    // Closing keeps the find state, with its matches, alive for the fade. Replacing has to check
    // that the bar is closing, not just that the state exists.
    close_find(e, h.window, cx);
    replace_all_matches(e, cx);
  });
  EXPECT_EQ(h.text(), "a-a");
  EXPECT_FALSE(h.ed().notice);
}

TEST(Replace, OneMatchReadsSingular) {
  EditorHarness h("a");
  search(h, "a");
  h.update([](Editor& e, auto& cx) { replace_all_matches(e, cx); });
  EXPECT_EQ(h.ed().notice->text, "Replaced 1 match");
}

TEST(Replace, AllReplacesEveryMatchPastTheCountedOnes) {
  std::string text;
  // 6000 lines with two matches each make 12000, which is 2000 more than the find state keeps.
  for (int i = 0; i < 6000; ++i) text += "x x\n";
  EditorHarness h(text);
  search(h, "x");
  EXPECT_EQ(h.ed().find->matches.size(), 10000u);
  EXPECT_EQ(find_label(h.ed()).text, "1 of 10000+");
  h.update([](Editor& e, auto& cx) {
    set_replace_text(e, "y", cx);
    replace_all_matches(e, cx);
  });
  // Replacing must search the text itself. Working from the stored matches would stop at 10000 and
  // leave the last 1000 lines unchanged.
  EXPECT_EQ(h.ed().notice->text, "Replaced 12000 matches");
  EXPECT_EQ(h.text().find('x'), std::string::npos);
}

TEST(Replace, PatternReplacementIsLiteral) {
  EditorHarness h("Ab ab $1");
  // replace_pattern takes a ready pattern and works without an open bar. Its replacement is never
  // expanded as a template, and one undo takes back both replacements.
  auto pattern = editor::find::Pattern::literal_ignoring_case("ab");
  ASSERT_TRUE(pattern.ok());
  auto count =
      h.update([&](Editor& e, auto& cx) { return replace_pattern(e, *pattern, "$0", cx); });
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(h.text(), "$0 $0 $1");
  h.keys("secondary-z");
  EXPECT_EQ(h.text(), "Ab ab $1");
}

TEST(FindBar, OpeningSeedsFromASingleLineSelection) {
  EditorHarness h("foo bar\nbaz");
  h.place({0, 3}, BufferPos{0, 0});
  h.keys("ctrl-h");
  ASSERT_TRUE(h.ed().find);
  EXPECT_EQ(h.ed().find->find_input.text, "foo");
  EXPECT_TRUE(h.ed().find->replace_visible);
  // With the query already filled in, the focus goes to the replace input. A selection over two
  // lines gives no query, so there the focus goes to the find input instead.
  EXPECT_EQ(h.window.focused(), h.ed().find->replace_input.focus.id());
  EditorHarness spanning("foo\nbar");
  spanning.place({1, 1}, BufferPos{0, 0});
  spanning.keys("ctrl-h");
  EXPECT_EQ(spanning.ed().find->find_input.text, "");
  EXPECT_EQ(spanning.window.focused(), spanning.ed().find->find_input.focus.id());
}

TEST(FindBar, EscapeClosesAfter130msAndFindNextReopensAFreshBarWithTheOptions) {
  EditorHarness h("ab ab");
  search(h, "ab");
  h.update([](Editor& e, auto& cx) { toggle_find_option(e, FindOption::WholeWord, cx); });
  h.update([&](Editor& e, auto& cx) {
    // Moves the focus to the text first, to show that escape closes the bar from there as well.
    e.focus_handle.focus(h.window);
    (void)cx;
  });
  h.keys("escape");
  ASSERT_TRUE(h.ed().find);
  EXPECT_TRUE(h.ed().find->closing_since);
  EXPECT_EQ(h.window.focused(), h.ed().focus_handle.id());
  // 100 ms is within the fade, so the closing bar still exists when f3 reopens it.
  h.advance(100);
  h.place({0, 2}, BufferPos{0, 0});
  h.keys("f3");
  ASSERT_TRUE(h.ed().find);
  EXPECT_FALSE(h.ed().find->closing_since);
  EXPECT_EQ(h.ed().find->find_input.text, "ab");
  EXPECT_TRUE(h.ed().find->options.whole_word);
  // Now 200 ms have passed since the first close. Its removal, due at 130 ms, must leave the
  // reopened bar alone.
  h.advance(100);
  EXPECT_TRUE(h.ed().find);  // the earlier close no longer removes the new bar
  h.update([&](Editor& e, auto& cx) { close_find(e, h.window, cx); });
  // The bar stays for 129 ms after the second close and is gone at exactly 130.
  h.advance(129);
  EXPECT_TRUE(h.ed().find);
  h.advance(1);
  EXPECT_FALSE(h.ed().find);
}

TEST(FindBar, TogglingTheReplaceRowMovesTheFocus) {
  EditorHarness h("x");
  h.keys("secondary-f");
  h.update([&](Editor& e, auto& cx) { toggle_replace_row(e, h.window, cx); });
  EXPECT_TRUE(h.ed().find->replace_visible);
  EXPECT_EQ(h.window.focused(), h.ed().find->replace_input.focus.id());
  h.update([&](Editor& e, auto& cx) { toggle_replace_row(e, h.window, cx); });
  // Hiding the row takes the replace input away, so the focus has to return to the find input.
  EXPECT_EQ(h.window.focused(), h.ed().find->find_input.focus.id());
}

TEST(SelectInLine, ClampsAndCentres) {
  EditorHarness h("ab\xC3\xA9x\nz");
  // The arguments are line, column and length, counted in bytes. The end falls at 1 + 2 = 3, the
  // second byte of "é", which starts at 2.
  h.update([](Editor& e, auto& cx) { select_in_line(e, 0, 1, 2, cx); });
  EXPECT_EQ(h.anchor(), (BufferPos{0, 1}));
  EXPECT_EQ(h.cursor(), (BufferPos{0, 2}));  // inside "é": back to its start
  EXPECT_TRUE(h.ed().center_cursor);
  h.update([](Editor& e, auto& cx) { select_in_line(e, 9, 0, 99, cx); });
  EXPECT_EQ(selection(h), (TextRange{{1, 0}, {1, 1}}));
}

}  // namespace
