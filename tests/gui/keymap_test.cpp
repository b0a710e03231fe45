/*
 * Turns key texts, context predicates and binding tables into matches, and checks which action a
 * press ends up with. The two parsers are tried alone first, on texts they must accept and texts
 * they must refuse. The fixture then gives each test an empty Keymap that bind() fills; the order
 * of those calls matters, since a later binding beats an earlier one of the same depth. first()
 * presses a key in a chain of contexts and names the winner. The last tests cover hidden bindings,
 * the shortcut to show for an action, and sequences of keystrokes.
 */
#include "gui/keymap.h"

#include <gtest/gtest.h>

#include "actions/app_commands.h"
#include "actions/editor_commands.h"
#include "actions/editor_completion_commands.h"
#include "actions/editor_find_commands.h"
#include "actions/editor_format_commands.h"
#include "actions/editor_ghost_commands.h"
#include "actions/editor_inline_commands.h"
#include "actions/orvane_commands.h"
#include "actions/terminal_commands.h"
#include "actions/text_input_commands.h"

namespace {

using gui::ContextPredicate;
using gui::KeyBinding;
using gui::KeyContext;
using gui::Keymap;
using gui::Keystroke;

// Give it only texts that parse, because the result is dereferenced whether or not the check held.
Keystroke press(std::string_view text) {
  auto k = Keystroke::parse(text);
  EXPECT_TRUE(k.ok()) << text;
  return *k;
}

// Lists the contexts from the outermost to the focused one. One string makes one entry, even with
// several words: "Editor completing finding" is a single entry that carries three names.
std::vector<KeyContext> chain(std::initializer_list<const char*> entries) {
  std::vector<KeyContext> out;
  for (auto* e : entries) out.push_back(KeyContext::parse(e));
  return out;
}

TEST(Keystroke, ParsesModifiersAndKeys) {
  struct Case {
    const char* text;
    bool ctrl, alt, shift, super;
    const char* key;
  } cases[] = {
      {"secondary-shift-p", true, false, true, false, "p"},
      {"ctrl-q", true, false, false, false, "q"},
      {"alt-\\", false, true, false, false, "\\"},
      {"secondary-shift--", true, false, true, false, "-"},
      {"secondary--", true, false, false, false, "-"},
      {"-", false, false, false, false, "-"},
      {"f12", false, false, false, false, "f12"},
      {"shift-f3", false, false, true, false, "f3"},
      {"ctrl-shift-backspace", true, false, true, false, "backspace"},
      {"super-alt-pageup", false, true, false, true, "pageup"},
      {"secondary-,", true, false, false, false, ","},
      {"ctrl-space", true, false, false, false, "space"},
  };
  // "secondary" comes out as the control modifier. A dash is a separator only while a key still
  // follows, so "secondary--" is control with the key "-", and "-" alone is a key without
  // modifiers.
  for (auto& c : cases) {
    auto k = Keystroke::parse(c.text);
    ASSERT_TRUE(k.ok()) << c.text;
    EXPECT_EQ(k->modifiers.control, c.ctrl) << c.text;
    EXPECT_EQ(k->modifiers.alt, c.alt) << c.text;
    EXPECT_EQ(k->modifiers.shift, c.shift) << c.text;
    EXPECT_EQ(k->modifiers.platform, c.super) << c.text;
    EXPECT_EQ(k->key, c.key) << c.text;
  }
}

TEST(Keystroke, RefusesTextsWithoutAKey) {
  // "ctrl-" ends after its separator, unlike "secondary--" above. "secondary-nokey" ends in a name
  // that is no key, and "hyper-x" starts with a word that is no modifier.
  for (const char* text : {"", "ctrl-", "secondary-nokey", "ctrl-shift-", "hyper-x"}) {
    EXPECT_FALSE(Keystroke::parse(text).ok()) << text;
  }
}

// A shifted character already implies shift: "|" equals shift with "\", and spelling the shift out
// beside "+" changes nothing. The two false rows differ in shift alone, so shift still has to
// count.
TEST(Keystroke, ShiftedPunctuationNamesTheSamePress) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"secondary-|", "secondary-shift-\\", true},
      {"secondary-+", "secondary-shift-=", true},
      {"secondary-shift-+", "secondary-shift-=", true},
      {"secondary-_", "secondary-shift--", true},
      {"secondary-shift-_", "secondary-_", true},
      {"shift-a", "A", true},
      {"secondary-\\", "secondary-shift-\\", false},
      {"secondary--", "secondary-_", false},
      {"ctrl-n", "secondary-n", true},
  };
  for (auto& c : cases) EXPECT_EQ(press(c.a).same_press(press(c.b)), c.same) << c.a << " " << c.b;
}

// Depth counts entries from the outside, starting at 1: "Workspace" in Workspace, Editor gives 1
// and "Editor" gives 2. Where several entries satisfy a predicate the deepest counts, so
// "!Terminal" gives 2 there. The ">" operator wants a direct parent, which is why a Pane between
// FindBar and TextInput breaks the match. A negation looks beyond the entry being tested: the
// Explorer entry itself holds no TextInput, yet one below it turns the predicate off.
TEST(ContextPredicate, MatchesAtTheDeepestEntryWhereItHolds) {
  struct Case {
    const char* predicate;
    std::vector<KeyContext> chain;
    std::optional<size_t> depth;
  } cases[] = {
      {"Editor", chain({"Workspace", "Editor"}), 2},
      {"Editor", chain({"Workspace"}), std::nullopt},
      {"Editor && completing", chain({"Workspace", "Editor completing finding"}), 2},
      {"Editor && completing", chain({"Workspace", "Editor finding"}), std::nullopt},
      {"Editor && (ghost || completing)", chain({"Workspace", "Editor ghost"}), 2},
      {"FindBar > TextInput", chain({"Workspace", "FindBar", "TextInput"}), 3},
      {"FindBar > TextInput", chain({"FindBar", "Pane", "TextInput"}), std::nullopt},
      {"Palette > TextInput", chain({"Workspace", "Palette", "TextInput"}), 3},
      {"Explorer && !TextInput", chain({"Workspace", "Explorer"}), 2},
      // The inline name input inside the explorer turns the explorer's keys off.
      {"Explorer && !TextInput", chain({"Workspace", "Explorer", "TextInput"}), std::nullopt},
      {"!Terminal", chain({"Workspace", "Editor"}), 2},
      {"Workspace", chain({"Workspace", "Editor"}), 1},
      {"Workspace > Editor || Terminal", chain({"Workspace", "Terminal"}), 2},
  };
  for (auto& c : cases) {
    auto p = ContextPredicate::parse(c.predicate);
    ASSERT_TRUE(p.ok()) << c.predicate;
    EXPECT_EQ(p->depth_of(c.chain), c.depth) << c.predicate;
  }
}

// Covers operators without an operand and unbalanced parentheses. The empty text is refused here
// too, although bind() passes an empty context for a global binding, so KeyBinding::create has to
// accept that case without a predicate.
TEST(ContextPredicate, RefusesMalformedTexts) {
  for (const char* text : {"", "Editor &&", "(Editor", "Editor)", "&& x", "a || || b", "!"}) {
    EXPECT_FALSE(ContextPredicate::parse(text).ok()) << text;
  }
}

class KeymapTest : public ::testing::Test {
 protected:
  // Later calls take precedence over earlier ones at equal depth, so keep the order when adding a
  // case. A failed ASSERT leaves only this helper, and the test goes on without the binding.
  void bind(const char* keys, const gui::Action& action, const char* context = "") {
    auto b = KeyBinding::create(keys, action, context);
    ASSERT_TRUE(b.ok()) << keys << " " << b.message();
    keymap.add(std::move(*b));
  }
  // Matches come sorted with the strongest first, so the front one is what the press would run. An
  // empty string means that nothing matched.
  std::string first(const char* keys, const std::vector<KeyContext>& c) {
    auto m = keymap.match({press(keys)}, c);
    return m.bindings.empty() ? "" : std::string(m.bindings.front()->action->name());
  }
  Keymap keymap;
};

// The default tables in their registration order, as far as these cases need them.
TEST_F(KeymapTest, PrecedenceFollowsDepthThenRegistrationOrder) {
  bind("escape", text_input::Cancel(), "TextInput");
  bind("shift-enter", text_input::NewLine(), "TextInput");
  bind("tab", editor::Indent(), "Editor");
  bind("ctrl-right", editor::MoveWordRight(), "Editor");
  bind("escape", editor_find::CloseFind(), "Editor && finding");
  bind("shift-enter", editor_find::FindPrevious(), "FindBar > TextInput");
  bind("tab", editor_completion::CompleteAccept(), "Editor && completing");
  bind("escape", editor_completion::CompleteDismiss(), "Editor && completing");
  bind("ctrl-n", editor_completion::CompleteNext(), "Editor && completing");
  bind("tab", editor_ghost::AcceptSuggestion(), "Editor && ghost");
  bind("escape", editor_ghost::DismissSuggestion(), "Editor && ghost");
  bind("ctrl-right", editor_ghost::AcceptSuggestionWord(), "Editor && ghost");
  // Registered after the completion's ctrl-n and naming the same press, but without a context: it
  // must lose while completing, because depth is compared before order.
  bind("secondary-n", orvane::NewFile());
  bind("escape", orvane::CancelSidebarDrag());

  // Both the finding and the completing predicates hold at depth 2 here, so for escape the later
  // registration, CompleteDismiss, wins over CloseFind.
  auto completing_and_finding = chain({"Workspace", "Editor completing finding"});
  EXPECT_EQ(first("escape", completing_and_finding), "editor_completion::CompleteDismiss");
  EXPECT_EQ(first("tab", completing_and_finding), "editor_completion::CompleteAccept");
  EXPECT_EQ(first("ctrl-n", completing_and_finding), "editor_completion::CompleteNext");
  auto finding = chain({"Workspace", "Editor finding"});
  EXPECT_EQ(first("escape", finding), "editor_find::CloseFind");
  // CompleteNext needs "completing", so the press falls through to the global binding.
  EXPECT_EQ(first("ctrl-n", finding), "orvane::NewFile");
  auto ghost = chain({"Workspace", "Editor ghost finding"});
  EXPECT_EQ(first("escape", ghost), "editor_ghost::DismissSuggestion");
  EXPECT_EQ(first("ctrl-right", ghost), "editor_ghost::AcceptSuggestionWord");
  EXPECT_EQ(first("tab", chain({"Workspace", "Editor"})), "editor::Indent");
  // Both TextInput and FindBar > TextInput hold at depth 4, and FindPrevious was bound after
  // NewLine. In the plain input below only NewLine matches.
  EXPECT_EQ(first("shift-enter", chain({"Workspace", "Editor", "FindBar", "TextInput"})),
            "editor_find::FindPrevious");
  EXPECT_EQ(first("shift-enter", chain({"Workspace", "TextInput"})), "text_input::NewLine");
  // The global escape comes after every contextual one, so an unused escape reaches it.
  auto all = keymap.match({press("escape")}, finding);
  // CloseFind is first at depth 2, then the global binding; the TextInput, completing and ghost
  // ones do not hold in this chain.
  ASSERT_EQ(all.bindings.size(), 2u);
  EXPECT_EQ(all.bindings[1]->action->name(), "orvane::CancelSidebarDrag");
}

TEST_F(KeymapTest, NoActionHidesLessSpecificBindings) {
  bind("ctrl-q", gui::NoAction(), "Terminal");
  bind("ctrl-c", terminal::CopyOrInterrupt(), "Terminal");
  bind("secondary-c", editor::Copy(), "Editor");
  bind("secondary-q", app::Quit());
  // NoAction matches at depth 2, ahead of the global Quit. It removes what ranks below it and is
  // not listed itself, so the result is empty rather than a binding that does nothing.
  EXPECT_TRUE(keymap.match({press("ctrl-q")}, chain({"Workspace", "Terminal"})).bindings.empty());
  EXPECT_EQ(first("secondary-q", chain({"Workspace", "Editor"})), "app::Quit");
  EXPECT_EQ(first("secondary-q", chain({"Workspace", "TextInput"})), "app::Quit");
}

TEST_F(KeymapTest, ShortcutLookupSkipsShadowedBindings) {
  bind("secondary-shift-\\", editor::JumpToBracket(), "Editor");
  bind("secondary-shift-i", editor_format::FormatDocument(), "Editor");
  bind("ctrl-shift-w", orvane::ToggleTerminal(), "Terminal");
  bind("secondary-j", orvane::ToggleTerminal());
  bind("secondary-shift-+", orvane::ZoomIn());
  bind("secondary-shift-=", orvane::ZoomIn());
  bind("secondary-+", orvane::ZoomIn());
  bind("secondary-shift-\\", orvane::SplitDown());
  bind("secondary-|", orvane::SplitDown());
  // One entry with two names, not two entries: Editor and Workspace both hold at depth 1.
  auto stack = chain({"Workspace Editor"});
  auto shown = [&](const gui::Action& a) {
    // The lookup returns null when no binding of the action can be reached. The first keystroke is
    // enough to show, as the bindings in this test have just one.
    auto* b = keymap.highest_precedence_binding(a, stack);
    return b ? b->keystrokes[0].to_string() : std::string("none");
  };
  // The later global SplitDown uses the same press, so showing this shortcut would advertise a key
  // that runs something else.
  EXPECT_EQ(shown(editor::JumpToBracket()), "none");
  EXPECT_EQ(shown(editor_format::FormatDocument()), "ctrl-shift-i");
  // The binding on ctrl-shift-w needs a Terminal, which the stack lacks, so the global one is
  // shown.
  EXPECT_EQ(shown(orvane::ToggleTerminal()), "ctrl-j");
  // Three spellings of one press are bound to ZoomIn; the last registered is shown, in the
  // spelling it was given.
  EXPECT_EQ(shown(orvane::ZoomIn()), "ctrl-+");
  EXPECT_EQ(shown(orvane::SplitDown()), "ctrl-|");
  EXPECT_EQ(shown(orvane::ResetLayout()), "none");
}

TEST_F(KeymapTest, SequencesWaitForTheirNextKeystroke) {
  // A space separates the keystrokes of a sequence.
  bind("secondary-k secondary-s", editor::Save());
  bind("secondary-k", editor_inline::InlineAi(), "Editor");
  // Outside an editor InlineAi does not apply, leaving only the start of the sequence: nothing to
  // run yet, but a reason to wait.
  auto m = keymap.match({press("ctrl-k")}, chain({"Workspace"}));
  EXPECT_TRUE(m.pending);
  EXPECT_TRUE(m.bindings.empty());
  // The whole sequence typed so far is passed again, not just the new keystroke.
  auto done = keymap.match({press("ctrl-k"), press("ctrl-s")}, chain({"Workspace"}));
  ASSERT_EQ(done.bindings.size(), 1u);
  EXPECT_EQ(done.bindings[0]->action->name(), "editor::Save");
  // A full match of its own is taken at once.
  EXPECT_FALSE(keymap.match({press("ctrl-k")}, chain({"Workspace", "Editor"})).pending);
}

}  // namespace
