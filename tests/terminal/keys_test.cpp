/*
 * Checks the bytes a key press or a paste sends to the shell, and which chords the application
 * keeps for itself. The encoding tests are tables: `press` turns a readable chord into a
 * `KeyPress`, `encode_key` turns that into bytes or into nothing, and the result is compared with
 * the row. An empty result means that the key is left to another path, such as text input. The
 * binding test joins both halves: a chord meant for the shell must match no action and still
 * encode to something.
 */
#include "terminal/keys.h"

#include "actions/app_commands.h"
#include "actions/orvane_commands.h"
#include "actions/terminal_ai_commands.h"
#include "actions/terminal_commands.h"
#include "terminal/terminal.h"

#include <gtest/gtest.h>

using namespace terminal;

namespace {

// "ctrl-alt-shift-f1" style names, read into a key press.
KeyPress press(std::string_view keys, std::optional<std::string> key_char = std::nullopt) {
  // Modifiers are peeled off the front in whatever order they come, and the rest is the key. Case
  // is kept, so "ctrl-D" gives the key "D" with `shift` false.
  KeyPress p;
  for (;;) {
    size_t dash = keys.find('-');
    // A dash at the very end is the key itself, not a separator: "ctrl--" loses "ctrl-", and the
    // "-" left over ends the loop.
    if (dash == std::string_view::npos || dash + 1 == keys.size()) break;
    std::string_view mod = keys.substr(0, dash);
    if (mod == "ctrl")
      p.ctrl = true;
    else if (mod == "alt")
      p.alt = true;
    else if (mod == "shift")
      p.shift = true;
    else if (mod == "super")
      p.platform = true;
    else
      break;
    keys.remove_prefix(dash + 1);
  }
  p.key = std::string(keys);
  p.key_char = std::move(key_char);
  return p;
}

}  // namespace

// The modifier parameter is 1 plus 1 for shift, 2 for alt and 4 for ctrl: ctrl-up gives 5, and
// ctrl-alt-shift-f1 gives 8. Application cursor mode changes only the unmodified arrows, home and
// end. Enter, tab, escape and backspace take no parameter: alt puts an ESC in front, and ctrl
// changes nothing.
TEST(TerminalKeys, NamedKeys) {
  struct Case {
    const char* key;
    const char* normal;
    const char* application;  // in application cursor mode
  };
  const Case cases[] = {
      {"up", "\x1b[A", "\x1bOA"},
      {"down", "\x1b[B", "\x1bOB"},
      {"right", "\x1b[C", "\x1bOC"},
      {"left", "\x1b[D", "\x1bOD"},
      {"home", "\x1b[H", "\x1bOH"},
      {"end", "\x1b[F", "\x1bOF"},
      {"ctrl-up", "\x1b[1;5A", "\x1b[1;5A"},
      {"shift-left", "\x1b[1;2D", "\x1b[1;2D"},
      {"alt-end", "\x1b[1;3F", "\x1b[1;3F"},
      {"f1", "\x1bOP", "\x1bOP"},
      {"f4", "\x1bOS", "\x1bOS"},
      {"ctrl-alt-shift-f1", "\x1b[1;8P", "\x1b[1;8P"},
      {"ctrl-f2", "\x1b[1;5Q", "\x1b[1;5Q"},
      {"insert", "\x1b[2~", "\x1b[2~"},
      {"delete", "\x1b[3~", "\x1b[3~"},
      {"pageup", "\x1b[5~", "\x1b[5~"},
      {"pagedown", "\x1b[6~", "\x1b[6~"},
      {"alt-shift-delete", "\x1b[3;4~", "\x1b[3;4~"},
      {"ctrl-pagedown", "\x1b[6;5~", "\x1b[6;5~"},
      {"f5", "\x1b[15~", "\x1b[15~"},
      {"f6", "\x1b[17~", "\x1b[17~"},
      {"f7", "\x1b[18~", "\x1b[18~"},
      {"f8", "\x1b[19~", "\x1b[19~"},
      {"f9", "\x1b[20~", "\x1b[20~"},
      {"f10", "\x1b[21~", "\x1b[21~"},
      {"f11", "\x1b[23~", "\x1b[23~"},
      {"f12", "\x1b[24~", "\x1b[24~"},
      {"shift-f5", "\x1b[15;2~", "\x1b[15;2~"},
      {"ctrl-shift-f12", "\x1b[24;6~", "\x1b[24;6~"},
      {"enter", "\r", "\r"},
      {"alt-enter", "\x1b\r", "\x1b\r"},
      {"ctrl-enter", "\r", "\r"},
      {"shift-enter", "\r", "\r"},
      {"tab", "\t", "\t"},
      {"shift-tab", "\x1b[Z", "\x1b[Z"},
      {"alt-shift-tab", "\x1b\x1b[Z", "\x1b\x1b[Z"},
      {"ctrl-tab", "\t", "\t"},
      {"escape", "\x1b", "\x1b"},
      {"alt-escape", "\x1b\x1b", "\x1b\x1b"},
      {"backspace", "\x7f", "\x7f"},
      {"alt-backspace", "\x1b\x7f", "\x1b\x7f"},
      {"ctrl-backspace", "\x7f", "\x7f"},
  };
  for (const Case& c : cases) {
    // `encode_key` returns an optional, and an empty one equals no string, so a key that is not
    // encoded fails here.
    EXPECT_EQ(encode_key(press(c.key), false), std::string(c.normal)) << c.key;
    EXPECT_EQ(encode_key(press(c.key), true), std::string(c.application))
        << c.key << " in application cursor mode";
  }
}

// Ctrl keeps the low five bits of a letter, so "d" (0x64) and "D" (0x44) both give 0x04. Alt puts
// an ESC before the character, unless `key_char` shows that the layout composed a different one.
TEST(TerminalKeys, ControlAndAltKeys) {
  struct Case {
    KeyPress key;
    std::optional<std::string> bytes;
  };
  // The NUL is built with a count because the literal "\0" would convert to an empty string.
  // "\x1b" and "b" are separate literals because "b" is a hex digit and would be read into the
  // escape.
  const Case cases[] = {
      {press("ctrl-c"), "\x03"},
      {press("ctrl-d"), "\x04"},
      {press("ctrl-a"), "\x01"},
      {press("ctrl-z"), "\x1a"},
      {press("ctrl-shift-d"), "\x04"},
      {press("ctrl-D"), "\x04"},
      {press("ctrl-alt-d"), "\x1b\x04"},
      {press("ctrl-2"), std::string(1, '\0')},
      {press("ctrl-@"), std::string(1, '\0')},
      {press("ctrl-space"), std::string(1, '\0')},
      {press("ctrl-8"), "\x7f"},
      {press("ctrl-?"), "\x7f"},
      {press("ctrl-["), "\x1b"},
      {press("ctrl-\\"), "\x1c"},
      {press("ctrl-]"), "\x1d"},
      {press("ctrl-^"), "\x1e"},
      {press("ctrl-_"), "\x1f"},
      // Not a control character: not consumed.
      {press("ctrl-1"), std::nullopt},
      {press("ctrl-."), std::nullopt},
      {press("ctrl-f13"), std::nullopt},
      {press("alt-b"),
       "\x1b"
       "b"},
      {press("alt-b", "b"),
       "\x1b"
       "b"},
      {press("alt-shift-b", "B"),
       "\x1b"
       "B"},
      {press("alt-shift-b"),
       "\x1b"
       "B"},
      {press("alt-."), "\x1b."},
      // A character composed with AltGr goes to the text-input path.
      {press("alt-q", "@"), std::nullopt},
      {press("alt-space"), std::nullopt},
      // Plain and shifted printable keys arrive as text.
      {press("a", "a"), std::nullopt},
      {press("shift-a", "A"), std::nullopt},
      {press("space", " "), std::nullopt},
      // Held Super leaves every key alone.
      {press("super-up"), std::nullopt},
      {press("super-ctrl-c"), std::nullopt},
  };
  for (const Case& c : cases) {
    // Rebuilt from the flags, so the order can differ from the row: "super-ctrl-c" is reported as
    // "ctrl-super-c".
    std::string name = (c.key.ctrl ? "ctrl-" : std::string()) + (c.key.alt ? "alt-" : "") +
                       (c.key.shift ? "shift-" : "") + (c.key.platform ? "super-" : "") + c.key.key;
    EXPECT_EQ(encode_key(c.key, false), c.bytes) << name;
  }
}

// Line ends become CR in a plain paste and LF in a bracketed one, with CR LF counted once. ESC is
// dropped before line ends are paired: in "a\r\x1b\nb" the CR and LF become neighbours and give
// one line end, not two. Empty text still gets both brackets.
TEST(TerminalKeys, Paste) {
  struct Case {
    std::string text;
    std::string plain;
    std::string bracketed;
  };
  const Case cases[] = {
      {"a\r\nb\rc", "a\rb\rc", "\x1b[200~a\nb\nc\x1b[201~"},
      {"one\ntwo\n", "one\rtwo\r", "\x1b[200~one\ntwo\n\x1b[201~"},
      // Pasted text cannot carry escape sequences or end the paste early.
      {"x\x1b[201~y", "x[201~y", "\x1b[200~x[201~y\x1b[201~"},
      {"a\r\x1b\nb", "a\rb", "\x1b[200~a\nb\x1b[201~"},
      {"", "", "\x1b[200~\x1b[201~"},
      {"caf\xc3\xa9\t!", "caf\xc3\xa9\t!", "\x1b[200~caf\xc3\xa9\t!\x1b[201~"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(paste_bytes(c.text, false), c.plain) << testing::PrintToString(c.text);
    EXPECT_EQ(paste_bytes(c.text, true), c.bracketed) << testing::PrintToString(c.text);
  }
}

TEST(TerminalKeys, BindingsKeepChordsForTheShell) {
  gui::App app;
  // Global chords of the workspace that the terminal must keep for the shell.
  app.bind_keys({gui::KeyBinding::make<orvane::CloseTab>("ctrl-w"),
                 gui::KeyBinding::make<app::Quit>("ctrl-q"),
                 gui::KeyBinding::make<orvane::ToggleTerminal>("ctrl-`")});
  key_bindings(app);
  // Outermost context first, as when the terminal has the focus inside the workspace.
  const std::vector<gui::KeyContext> chain = {gui::KeyContext::parse("Workspace"),
                                              gui::KeyContext::parse("Terminal")};
  // Name of the first matching action, or an empty string when nothing is bound.
  auto action_of = [&](std::string_view keystroke) -> std::string {
    auto typed = gui::Keystroke::parse(keystroke);
    EXPECT_TRUE(typed.ok()) << keystroke;
    auto m = app.keymap().match({*typed}, chain);
    return m.bindings.empty() ? "" : std::string(m.bindings.front()->action->name());
  };
  // Ctrl-w and ctrl-q are also bound globally above, so an empty name shows that the terminal
  // context overrides those bindings.
  for (const char* chord :
       {"ctrl-w", "ctrl-n", "ctrl-o", "ctrl-l", "ctrl-q", "ctrl-_", "ctrl-p", "ctrl-e", "ctrl-g"}) {
    EXPECT_EQ(action_of(chord), "") << chord;
    // Each of them reaches the shell as its control byte.
    EXPECT_TRUE(encode_key(press(chord), false).has_value()) << chord;
  }
  // Most application actions sit on ctrl-shift chords, which leaves the plain ctrl ones to the
  // shell. Ctrl-c and ctrl-v are exceptions: they are bound, so their actions decide what the
  // shell gets.
  EXPECT_EQ(action_of("ctrl-shift-i"), "terminal_ai::AskAi");
  EXPECT_EQ(action_of("ctrl-shift-c"), "terminal::Copy");
  EXPECT_EQ(action_of("ctrl-shift-v"), "terminal::Paste");
  EXPECT_EQ(action_of("shift-insert"), "terminal::Paste");
  EXPECT_EQ(action_of("ctrl-shift-a"), "terminal::SelectAll");
  EXPECT_EQ(action_of("ctrl-shift-k"), "terminal::Clear");
  EXPECT_EQ(action_of("ctrl-shift-w"), "orvane::ToggleTerminal");
  EXPECT_EQ(action_of("ctrl-c"), "terminal::CopyOrInterrupt");
  EXPECT_EQ(action_of("ctrl-v"), "terminal::Paste");
  // Outside the terminal the workspace keeps its chords.
  auto outside =
      app.keymap().match({*gui::Keystroke::parse("ctrl-w")}, {gui::KeyContext::parse("Workspace")});
  // Must stop the test on failure, since `front()` on an empty list is undefined.
  ASSERT_FALSE(outside.bindings.empty());
  EXPECT_EQ(outside.bindings.front()->action->name(), "orvane::CloseTab");
}
