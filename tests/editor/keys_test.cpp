// The default editor bindings: their number, that none is global, and how the
// registration order settles the overlaps between the editor, completion, ghost-text,
// find-bar and inline-edit contexts.
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "actions/editor_commands.h"
#include "actions/editor_completion_commands.h"
#include "actions/editor_find_commands.h"
#include "actions/editor_format_commands.h"
#include "actions/editor_ghost_commands.h"
#include "actions/editor_inline_commands.h"
#include "actions/editor_navigate_commands.h"
#include "editor/ghost.h"
#include "editor/view.h"
#include "editor_harness.h"

using editor::Editor;
using editor_test::EditorHarness;
using text::BufferPos;

namespace {

// A menu at the start of the text with the items "ab", "abc", "abcc", …, whose rows are
// leaving where `leaving` says.
editor::CompletionMenu menu_of(std::vector<bool> leaving) {
  editor::CompletionMenu menu;
  for (std::size_t i = 0; i < leaving.size(); ++i) {
    // Item i is "ab" followed by i times "c": i = 0 gives "ab", i = 2 gives "abcc".
    menu.items.push_back(
        editor::complete::plain_item("ab" + std::string(i, 'c'), lsp::CompletionKind::Text));
    // The last field is the item's index, so row i stands for item i. A leaving row keeps its
    // place in `entries`, which is why positions among the selectable rows and indexes into the
    // list can differ.
    menu.entries.push_back({leaving[i] ? editor::completion::RowState::leaving({})
                                       : editor::completion::RowState::shown(),
                            {},
                            i});
  }
  return menu;
}

// A finished suggestion anchored at `at`.
editor::GhostSuggestion ghost_at(std::string text, BufferPos at, std::uint64_t revision) {
  editor::GhostSuggestion g;
  g.text = std::move(text);
  g.anchored_at = at;
  // The callers pass the editor's current `revision`, which ties the suggestion to the text as it
  // stands when the test sets it.
  g.anchored_revision = revision;
  return g;
}

// Each test gets its own fixture and so its own `app`, filled by SetUp; bindings never add up from
// one test to the next, which the exact count below relies on.
class Bindings : public testing::Test {
 protected:
  void SetUp() override {
    // Runs before every test of the fixture, so it is called many times in one process.
    actions::register_all();
    editor::key_bindings(app);
  }

  // The action of the winning binding for one keystroke in a chain of contexts
  // ("Editor completing", "FindBar|TextInput"), or "" when none matches.
  std::string winner(const std::string& chain_text, const std::string& stroke) {
    std::vector<gui::KeyContext> chain;
    std::istringstream in(chain_text);
    // Only "|" separates contexts: "FindBar|TextInput" becomes two entries, while "Editor
    // completing" stays one entry with both words. An empty chain text gives an empty chain.
    std::string entry;
    while (std::getline(in, entry, '|')) chain.push_back(gui::KeyContext::parse(entry));
    // `stroke` must be text that Keystroke::parse accepts, as its result is used directly. The
    // list holds one keystroke, so sequences of several aren't covered.
    auto match = app.keymap().match({*gui::Keystroke::parse(stroke)}, chain);
    return match.bindings.empty() ? "" : std::string(match.bindings.front()->action->name());
  }

  gui::App app;
};

TEST_F(Bindings, EveryBindingNamesAContext) {
  // An exact count: adding or removing a default binding has to change this number too.
  EXPECT_EQ(app.keymap().size(), 98u);
  for (const auto& b : app.keymap().bindings())
    EXPECT_FALSE(b.context.empty()) << b.keystrokes[0].to_string();
}

// One row of the table: `chain` and `stroke` go to winner(), and `action` is the name it must
// return. An empty `action` states that nothing may match.
struct Overlap {
  std::string chain;
  std::string stroke;
  std::string action;
};

// Printed in test names and failures as readable text, not as the object's bytes.
void PrintTo(const Overlap& c, std::ostream* os) {
  *os << c.chain << " " << c.stroke;
}

// Bindings is a plain fixture, so the parameter comes in through WithParamInterface; SetUp still
// runs for each row.
class Overlaps : public Bindings, public testing::WithParamInterface<Overlap> {};

TEST_P(Overlaps, TheRegistrationOrderDecides) {
  EXPECT_EQ(winner(GetParam().chain, GetParam().stroke), GetParam().action)
      << GetParam().chain << " " << GetParam().stroke;
}

// The same stroke appears under several contexts to show which binding wins: tab indents in a
// plain editor, but accepts the completion or the ghost text when one is there. Rows with an empty
// action check that a binding stays in its context, as alt-c does in "FindBar". The "|" in
// "secondary-|" is part of the stroke, which winner() doesn't split.
INSTANTIATE_TEST_SUITE_P(
    Contexts, Overlaps,
    testing::Values(Overlap{"Editor", "tab", "editor::Indent"},
                    Overlap{"Editor completing", "tab", "editor_completion::CompleteAccept"},
                    Overlap{"Editor completing", "enter", "editor_completion::CompleteAccept"},
                    Overlap{"Editor completing", "up", "editor_completion::CompletePrevious"},
                    Overlap{"Editor completing", "pagedown", "editor_completion::CompletePageDown"},
                    Overlap{"Editor completing finding", "escape",
                            "editor_completion::CompleteDismiss"},
                    Overlap{"Editor ghost", "tab", "editor_ghost::AcceptSuggestion"},
                    Overlap{"Editor ghost", "ctrl-right", "editor_ghost::AcceptSuggestionWord"},
                    Overlap{"Editor ghost", "alt-right", "editor::MoveWordRight"},
                    Overlap{"Editor ghost finding", "escape", "editor_ghost::DismissSuggestion"},
                    Overlap{"Editor finding", "escape", "editor_find::CloseFind"},
                    Overlap{"Editor", "escape", ""},
                    Overlap{"Editor", "secondary-enter", "editor::NewLineBelow"},
                    Overlap{"FindBar|TextInput", "secondary-enter", "editor_find::ReplaceAll"},
                    Overlap{"InlineAi", "secondary-enter", "editor_inline::InlineAccept"},
                    Overlap{"FindBar|TextInput", "shift-enter", "editor_find::FindPrevious"},
                    Overlap{"FindBar|TextInput", "enter", ""},
                    Overlap{"FindBar", "alt-c", "editor_find::ToggleCase"},
                    Overlap{"Editor", "alt-c", ""},
                    Overlap{"Editor", "secondary-|", "editor::JumpToBracket"},
                    Overlap{"Editor", "f2", "editor_navigate::RenameSymbol"},
                    Overlap{"Editor", "shift-f12", "editor_navigate::FindReferences"},
                    Overlap{"Editor", "shift-alt-f", "editor_format::FormatDocument"},
                    Overlap{"Editor", "ctrl-space", "editor_completion::TriggerCompletion"},
                    Overlap{"Editor", "alt-\\", "editor_ghost::Suggest"},
                    Overlap{"Editor", "ctrl-y", "editor::Redo"}));

TEST(EditorKeys, TabAcceptsAnOpenMenuInsteadOfIndenting) {
  EditorHarness h("ab");
  h.update([](Editor& e, auto&) { e.completion = menu_of({false, false}); });
  h.keys("tab");
  EXPECT_EQ(h.text(), "abab");  // the first item, inserted at the cursor
  EXPECT_FALSE(h.ed().completion);
  // The menu is gone, so from the line start the same key now reaches Indent, which puts four
  // spaces before "abab".
  h.place({0, 0});
  h.keys("tab");
  EXPECT_EQ(h.text(), "    abab");
}

TEST(EditorKeys, MenuKeysMoveItsSelectionWrapping) {
  EditorHarness h("ab");
  h.update([](Editor& e, auto&) { e.completion = menu_of({false, true, false}); });
  h.keys("down");
  EXPECT_EQ(h.ed().completion->selected, 1u);  // the leaving row is passed over
  // `selected` counts only the rows that stay, whereas selected_index() counts the leaving one
  // too: the second selectable row is the third entry, index 2.
  EXPECT_EQ(h.ed().completion->selected_index(), 2u);
  // Two rows are selectable, so moving down from the last one wraps to 0.
  h.keys("down");
  EXPECT_EQ(h.ed().completion->selected, 0u);
  // The menu took both keys; the cursor hasn't moved.
  EXPECT_EQ(h.cursor(), (BufferPos{0, 0}));
}

TEST(EditorKeys, EscapeClosesTheMenuBeforeTheFindBar) {
  EditorHarness h("ab");
  h.keys("secondary-f");
  h.update([&](Editor& e, auto&) {
    // Escape has to be matched in the editor's context, with the menu and the find bar both open,
    // so the editor gets the focus before the key is sent.
    e.focus_handle.focus(h.window);
    e.completion = menu_of({false});
  });
  h.keys("escape");
  EXPECT_FALSE(h.ed().completion);
  ASSERT_TRUE(h.ed().find);
  EXPECT_FALSE(h.ed().find->closing_since);
  h.keys("escape");
  // Closing only marks the bar: `find` is still set after the second escape, with `closing_since`
  // filled in.
  EXPECT_TRUE(h.ed().find->closing_since);
}

TEST(EditorKeys, CtrlRightTakesOneWordOfAGhostSuggestion) {
  EditorHarness h("let x");
  h.place({0, 5});
  h.update([](Editor& e, auto&) {
    e.ghost->suggestion = ghost_at(" = value + 1", {0, 5}, e.revision);
  });
  // The word taken from " = value + 1" is " =", with its leading space; " value + 1" remains as
  // the suggestion.
  h.keys("ctrl-right");
  EXPECT_EQ(h.text(), "let x =");
  ASSERT_TRUE(h.ed().ghost->suggestion);
  EXPECT_EQ(h.ed().ghost->suggestion->text, " value + 1");
  // This stroke isn't an accept key even with ghost text present: it runs MoveWordRight, so no
  // text is inserted.
  h.keys("alt-right");
  EXPECT_EQ(h.text(), "let x =");
  EXPECT_FALSE(h.ed().ghost->suggestion);  // a move clears it
}

TEST(EditorKeys, TabAcceptsTheWholeSuggestionWithoutWhatFollows) {
  EditorHarness h("f(\n)\n");
  h.place({0, 2});
  // The suggestion ends in "\n)", which already follows the cursor. Only "a, b" is inserted;
  // taking all of it would give "f(a, b\n)\n)\n".
  h.update([](Editor& e, auto&) { e.ghost->suggestion = ghost_at("a, b\n)", {0, 2}, e.revision); });
  h.keys("tab");
  EXPECT_EQ(h.text(), "f(a, b\n)\n");
  EXPECT_FALSE(h.ed().ghost->suggestion);
}

TEST(EditorKeys, TypingTheSuggestionsPrefixKeepsTheRest) {
  EditorHarness h("");
  h.update([](Editor& e, auto&) { e.ghost->suggestion = ghost_at("return", {0, 0}, e.revision); });
  h.type("re");
  ASSERT_TRUE(h.ed().ghost->suggestion);
  EXPECT_EQ(h.ed().ghost->suggestion->text, "turn");
  // The context still says "ghost", so the accept keys go on working for the remaining "turn".
  EXPECT_TRUE(key_context(h.ed()).contains("ghost"));
  // The rest starts with "t", so "x" doesn't fit and the suggestion is dropped.
  h.type("x");
  EXPECT_FALSE(h.ed().ghost->suggestion);
}

TEST(EditorKeys, AMoveWithANonWordCharacterBeforeTheCursorClosesTheMenu) {
  EditorHarness h("ab cd");
  h.place({0, 1});
  h.update([](Editor& e, auto&) { e.completion = menu_of({false}); });
  // From column 1 to 2: the character before the cursor is "b", a word character, so the menu
  // stays.
  h.keys("right");
  EXPECT_TRUE(h.ed().completion);
  // From column 2 to 3: the space is now before the cursor, which closes the menu.
  h.keys("right");
  EXPECT_FALSE(h.ed().completion);
}

}  // namespace
