/*
 * Checks Terminal in two ways: against a real shell process, and on its own with bytes passed to
 * feed_output or events passed to apply_events. In the first way, start spawns the shell and
 * attaches it, write_input types into it, and pump applies the shell's events, without which
 * neither the screen nor the status follows the shell. In the second way no backend takes the
 * input, so it gathers in pending_input, and the expected strings there cover what the whole test
 * has written so far.
 */
#include "terminal/terminal.h"

#include <chrono>
#include <cstdlib>

#include <gtest/gtest.h>

#include "support/scoped_env.h"

using namespace terminal;
using namespace std::chrono_literals;

namespace {

// The two flags and the fixed PS1 keep the user's startup files from changing the prompt, and
// HISTFILE keeps the typed commands out of the user's history.
ShellCommand test_bash() {
  ShellCommand c;
  c.program = "/bin/bash";
  c.args = {"--norc", "--noprofile"};
  c.env = {{"PS1", "$ "}, {"HISTFILE", "/dev/null"}, {"TERM", "xterm-256color"}};
  return c;
}

// Drives a terminal the way its event task does: each awaited event plus what else is
// queued (at most 64) is applied as one batch, until `done` holds or the workers are gone.
template <class Pred>
bool pump(Terminal& t, gui::Receiver<TerminalEvent>& rx, Pred done) {
  // The shell is a real process, so the limit is real time; it covers the whole call, not each
  // event.
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!done(t)) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "timed out; screen:\n" << t.screen().contents();
      return false;
    }
    // The short wait gives a silent shell's loop a chance to look at the deadline and at the
    // closed queue.
    auto first = rx.recv_for(100ms);
    if (!first) {
      // Once the queue is closed no event can change the terminal, so the predicate's answer now
      // is final. This also lets a caller wait for the close itself.
      if (rx.is_closed()) return done(t);
      continue;
    }
    std::vector<TerminalEvent> batch;
    batch.push_back(std::move(*first));
    // The awaited event counts toward the bound. try_recv does not wait, so the batch ends as soon
    // as the queue is empty.
    while (batch.size() < kEventQueueBound)
      if (auto more = rx.try_recv())
        batch.push_back(std::move(*more));
      else
        break;
    // The predicate is asked again only after the whole batch, so a state that comes and goes
    // within one batch goes unseen.
    t.apply_events(std::move(batch));
  }
  return true;
}

// The terminal exists before its shell, so a test can write input first; events is of use only
// after start has filled it.
struct Running {
  Terminal terminal{"/tmp"};
  gui::Receiver<TerminalEvent> events;
};

void start(Running& r, const ShellCommand& command) {
  auto backend = TerminalBackend::spawn(command, {kInitialRows, kInitialCols});
  ASSERT_TRUE(backend.ok()) << backend.message();
  // The receiver has to be taken out before the next line moves the backend into the terminal.
  r.events = backend->take_events();
  r.terminal.attach_backend(std::move(backend).value());
}

KeyPress key(std::string name, bool ctrl = false, std::optional<std::string> key_char = {}) {
  KeyPress p;
  p.key = std::move(name);
  p.ctrl = ctrl;
  p.key_char = std::move(key_char);
  return p;
}

// Rows are joined by line feeds, so a search text that begins with one matches only at the start
// of a row below the first.
bool screen_has(const Terminal& t, std::string_view text) {
  return t.screen().contents().find(text) != std::string::npos;
}

using test_support::ScopedEnv;

}  // namespace

TEST(Terminal, RealShellRunsCommandsAndReportsItsExit) {
  Running r;
  EXPECT_EQ(r.terminal.status(), "Starting shell…");
  start(r, test_bash());
  EXPECT_EQ(r.terminal.status(), "Shell");
  // The shell works out 42 itself: the echoed command shows $((40+2)), so "out-42" can come only
  // from the output.
  r.terminal.write_input("printf 'out-%s\\n' $((40+2))\r");
  ASSERT_TRUE(pump(r.terminal, r.events, [](auto& t) { return screen_has(t, "\nout-42"); }));
  r.terminal.write_input("exit 3\r");
  ASSERT_TRUE(pump(r.terminal, r.events, [](auto& t) { return t.exited(); }));
  EXPECT_EQ(r.terminal.status(), "Exited with code 3 · restart to open a shell");
  EXPECT_EQ(r.terminal.tab_label(), "Exited with code 3 · restart to open a shell");
  EXPECT_FALSE(r.terminal.has_backend());
  // Dropping the backend ended the input thread: the queue closes.
  EXPECT_TRUE(pump(r.terminal, r.events, [&](auto&) { return r.events.is_closed(); }));
  // Input after the exit is dropped.
  r.terminal.write_input("ignored");
  EXPECT_EQ(r.terminal.pending_input(), "");
}

TEST(Terminal, QueryRepliesReachTheProgram) {
  Running r;
  start(r, test_bash());
  // The program asks for the device attributes and reads the answer from its input.
  // Echo is off before the first query: `read -s` turns it off only once it runs, and
  // a fast reply would otherwise be echoed onto the line the checks read.
  r.terminal.write_input(
      "stty -echo; printf '\\033[c'; IFS= read -r -d c reply; echo \"got:${reply:1}\"; "
      "printf '\\033]11;?\\007'; IFS= read -r -d '\\' reply; echo \"bg:${reply:1:24}\"; "
      "stty echo\r");
  // The reply is ESC [?1;2c. The read stops at the "c", and ${reply:1} drops the ESC, which leaves
  // "[?1;2".
  EXPECT_TRUE(pump(r.terminal, r.events, [](auto& t) { return screen_has(t, "\ngot:[?1;2"); }));
  EXPECT_TRUE(pump(r.terminal, r.events,
                   [](auto& t) { return screen_has(t, "\nbg:]11;rgb:1515/1616/1515"); }));
}

TEST(Terminal, TitleAndModesFromTheShell) {
  Running r;
  start(r, test_bash());
  // "ready" is printed last, so once it is on the screen the title and mode sequences before it
  // have been applied.
  r.terminal.write_input("printf '\\033]0;my title\\007\\033[?2004h\\033[?1hready\\n'\r");
  ASSERT_TRUE(pump(r.terminal, r.events, [](auto& t) { return screen_has(t, "\nready"); }));
  EXPECT_EQ(r.terminal.tab_label(), "my title");
  EXPECT_TRUE(r.terminal.screen().application_cursor());
}

TEST(Terminal, ShellCommandAndEnvironment) {
  // SHELL has to be set before shell_command is called, since the program is taken from it.
  ScopedEnv shell("SHELL", "/bin/sh");
  ShellCommand c = shell_command("/tmp");
  EXPECT_EQ(c.program, "/bin/sh");
  EXPECT_TRUE(c.args.empty());
  ASSERT_TRUE(c.cwd.has_value());
  EXPECT_EQ(*c.cwd, "/tmp");
  Running r;
  start(r, c);
  r.terminal.write_input("echo \"env:$TERM:$COLORTERM:$TERM_PROGRAM:$(pwd)\"; exit\r");
  ASSERT_TRUE(pump(r.terminal, r.events, [](auto& t) { return t.exited(); }));
  EXPECT_TRUE(screen_has(r.terminal, "env:xterm-256color:truecolor:orvane:/tmp"))
      << r.terminal.screen().contents();
  // A bare exit passes on the status of the last command, here the echo's 0, hence "Success".
  EXPECT_EQ(r.terminal.status(), "Success · restart to open a shell");
}

TEST(Terminal, InputBeforeTheShellStartsArrivesOnceInOrder) {
  Running r;
  // The split falls inside the number: only both halves, joined in order, give 1000+1 and so print
  // A1001B.
  r.terminal.write_input("echo A$((10");
  r.terminal.write_input("00+1))B; exit 4\r");
  EXPECT_EQ(r.terminal.pending_input(), "echo A$((1000+1))B; exit 4\r");
  start(r, test_bash());
  // Attaching the backend hands over the held input and empties the queue, so it cannot be sent
  // twice.
  EXPECT_EQ(r.terminal.pending_input(), "");
  ASSERT_TRUE(pump(r.terminal, r.events, [](auto& t) { return t.exited(); }));
  // The command's output differs from its echo: it ran exactly once.
  std::string text = r.terminal.screen().contents();
  size_t first = text.find("A1001B");
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find("A1001B", first + 1), std::string::npos) << text;
  EXPECT_EQ(r.terminal.status(), "Exited with code 4 · restart to open a shell");
}

TEST(Terminal, ResizeMovesTheCursorLineIntoView) {
  struct Case {
    uint16_t cursor_row;
    bool alternate;
    int moved;  // lines the content moves up
  };
  // With 24 rows the last row is 23, so a cursor on row 30 moves up 30 - 23 = 7 lines, on row 24
  // one line, and on row 23 none. The lines pushed off the top go to the scrollback, except on the
  // alternate screen, which adds none.
  for (const Case& c :
       {Case{30, false, 7}, Case{24, false, 1}, Case{23, false, 0}, Case{30, true, 0}}) {
    Terminal t("/tmp");
    t.resize_grid(40, 80);
    if (c.alternate) t.feed_output("\x1b[?1049h");
    // Escape sequence rows count from 1, hence row + 1. The last pass leaves the cursor on
    // cursor_row.
    for (int row = 0; row <= c.cursor_row; ++row)
      t.feed_output("\x1b[" + std::to_string(row + 1) + ";1Hrow " + std::to_string(row));
    t.selection = TerminalSelection{{0, 0}, {1, 1}};
    t.resize_grid(24, 80);
    const Screen& s = t.screen();
    EXPECT_EQ(s.rows(), 24);
    EXPECT_FALSE(t.selection.has_value());
    if (c.alternate) {
      EXPECT_EQ(s.scrollback_lines(), 0u);
      continue;
    }
    EXPECT_EQ(s.cursor().row, c.cursor_row - c.moved) << c.cursor_row;
    EXPECT_EQ(s.row_text(s.cursor().row), "row " + std::to_string(c.cursor_row)) << c.cursor_row;
    EXPECT_EQ(s.row_text(0), "row " + std::to_string(c.moved)) << c.cursor_row;
    EXPECT_EQ(s.scrollback_lines(), size_t(c.moved)) << c.cursor_row;
  }
}

TEST(Terminal, ScrollbackHoldsTheLast10000Lines) {
  Terminal t("/tmp");
  std::string out;
  for (int i = 0; i < 12000; ++i) out += "line " + std::to_string(i) + "\r\n";
  t.feed_output(out);
  Screen& s = t.screen();
  EXPECT_EQ(s.scrollback_lines(), kScrollbackLines);
  s.set_scrollback_offset(kScrollbackLines);
  // 12,000 lines less the 23 still on screen, less the 10,000 kept.
  EXPECT_EQ(s.row_text(0), "line 1977");
}

TEST(Terminal, SameSizeResizesNothing) {
  Terminal t("/tmp");
  // A real change of size drops the selection, so its survival shows that the call did nothing.
  t.selection = TerminalSelection{{0, 0}, {0, 4}};
  t.resize_grid(kInitialRows, kInitialCols);
  EXPECT_TRUE(t.selection.has_value());
}

TEST(Terminal, RepliesAreQueuedAfterTheChunkAndDroppedAfterExit) {
  Terminal t("/tmp");
  // Two queries with a cursor move between them: the position reply, 2;5, shows that each query is
  // answered from the state at its place in the chunk, and the replies keep that order.
  t.feed_output("\x1b[c\x1b[2;5H\x1b[6n");
  EXPECT_EQ(t.pending_input(), "\x1b[?1;2c\x1b[2;5R");
  t.apply_events({TerminalEvent{TerminalEvent::Exit{"Exited with code 1"}}});
  EXPECT_TRUE(t.exited());
  t.feed_output("\x1b[c");
  EXPECT_EQ(t.pending_input(), "\x1b[?1;2c\x1b[2;5R");
}

TEST(Terminal, EventsBecomeStatus) {
  Terminal t("/tmp");
  // Output and error come in one batch: the error becomes the status, while the tab keeps the
  // title until the exit.
  t.apply_events({TerminalEvent{TerminalEvent::Output{"\x1b]2;build\x07hello"}},
                  TerminalEvent{TerminalEvent::Error{"Input/output error"}}});
  EXPECT_TRUE(screen_has(t, "hello"));
  EXPECT_EQ(t.status(), "Input/output error");
  EXPECT_EQ(t.tab_label(), "build");
  t.apply_events({TerminalEvent{TerminalEvent::Exit{"Terminated by SIGHUP"}}});
  EXPECT_EQ(t.status(), "Terminated by SIGHUP · restart to open a shell");
  // Once exited the tab shows the status, not the title.
  EXPECT_EQ(t.tab_label(), "Terminated by SIGHUP · restart to open a shell");
}

TEST(Terminal, StartErrorShowsInTheGrid) {
  Terminal t("/tmp");
  t.show_start_error("Couldn't start the shell");
  EXPECT_TRUE(t.exited());
  EXPECT_EQ(t.status(), "Couldn't start the shell");
  EXPECT_EQ(t.screen().row_text(1), "Couldn't start the terminal: Couldn't start the shell");
  t.write_input("x");
  EXPECT_EQ(t.pending_input(), "");
}

TEST(Terminal, KeysFollowTheScreenModes) {
  Terminal t("/tmp");
  ASSERT_TRUE(t.key_down(key("up")));
  t.feed_output("\x1b[?1h");
  ASSERT_TRUE(t.key_down(key("up")));
  // Application cursor mode changes the plain arrow from ESC [A to ESC OA, but with Ctrl held the
  // key keeps the ESC [ form with its modifier, 1;5.
  ASSERT_TRUE(t.key_down(key("up", true)));
  EXPECT_EQ(t.pending_input(), "\x1b[A\x1bOA\x1b[1;5A");
}

TEST(Terminal, InputFromTheViewResetsSelectionScrollAndBlink) {
  Terminal t("/tmp");
  std::string many;
  for (int i = 0; i < 60; ++i) many += "line\r\n";
  t.feed_output(many);
  // blink flips the cursor, so the assertion at the end needs it visible on entry; the
  // expect_reset before each later call has checked that.
  auto scrolled_back = [&] {
    t.selection = TerminalSelection{{0, 0}, {0, 3}};
    t.screen().set_scrollback_offset(5);
    t.marked_text = "compose";
    t.set_focused(true);
    t.blink(true);
    ASSERT_FALSE(t.blink_visible());
  };
  // A key press drops the text being composed, while a paste leaves it in place.
  auto expect_reset = [&](const char* what, bool marked_cleared) {
    EXPECT_FALSE(t.selection.has_value()) << what;
    EXPECT_EQ(t.screen().scrollback_offset(), 0u) << what;
    EXPECT_TRUE(t.blink_visible()) << what;
    EXPECT_EQ(t.marked_text.empty(), marked_cleared) << what;
  };
  scrolled_back();
  EXPECT_TRUE(t.key_down(key("d", true)));
  expect_reset("key", true);
  scrolled_back();
  t.paste("text");
  expect_reset("paste", false);
  // A key the terminal does not encode leaves everything alone.
  scrolled_back();
  EXPECT_FALSE(t.key_down(key("a", false, "a")));
  EXPECT_TRUE(t.selection.has_value());
  EXPECT_EQ(t.screen().scrollback_offset(), 5u);
  // Ctrl+D gave the byte 04 and the paste its text; the refused key added nothing.
  EXPECT_EQ(t.pending_input(), "\x04text");
}

TEST(Terminal, PasteFollowsBracketedPasteMode) {
  Terminal t("/tmp");
  t.paste(std::nullopt);
  EXPECT_EQ(t.pending_input(), "");
  t.paste("a\r\nb");
  t.feed_output("\x1b[?2004h");
  t.paste("a\r\nb");
  t.paste("");
  // Outside bracketed mode CR LF becomes CR; inside it becomes LF between the markers. An empty
  // paste still sends both markers, while nullopt sends nothing.
  EXPECT_EQ(t.pending_input(), "a\rb\x1b[200~a\nb\x1b[201~\x1b[200~\x1b[201~");
}

TEST(Terminal, ClearEmptiesScreenAndScrollback) {
  Terminal t("/tmp");
  std::string many;
  for (int i = 0; i < 60; ++i) many += "line " + std::to_string(i) + "\r\n";
  t.feed_output(many + "$ ");
  ASSERT_GT(t.screen().scrollback_lines(), 0u);
  t.clear();
  EXPECT_EQ(t.screen().contents(), "");
  EXPECT_EQ(t.screen().scrollback_lines(), 0u);
  EXPECT_EQ(t.screen().cursor(), (GridPos{0, 0}));
  // Besides emptying its own grid, clear sends a form feed (Ctrl+L), on which a shell's line
  // editor draws its prompt again.
  EXPECT_EQ(t.pending_input(), "\x0c");
}

TEST(Terminal, OwnSequencesLeaveTheProgramsUnfinishedOneWhole) {
  Terminal t("/tmp");
  // The sequence is cut in the middle: ESC [3 and the later 1m make ESC [31m, colour 1. If clear
  // or resize_grid disturbed the half-read sequence, "1m" would show up as text.
  t.feed_output("\x1b[3");
  t.clear();
  t.resize_grid(10, 40);
  t.feed_output("1mX");
  EXPECT_EQ(t.screen().row_text(0), "X");
  EXPECT_EQ(t.screen().cell(0, 0).fg, CellColor::indexed(1));
}

TEST(Terminal, CursorBlink) {
  Terminal t("/tmp");
  EXPECT_TRUE(t.blink_visible());
  // Blinking off: the cursor stays visible.
  for (int i = 0; i < 3; ++i) {
    t.blink(false);
    EXPECT_TRUE(t.blink_visible());
  }
  // With blinking on, each call flips the cursor; the return value tells whether a redraw is
  // needed.
  t.blink(true);
  EXPECT_FALSE(t.blink_visible());
  t.blink(true);
  EXPECT_TRUE(t.blink_visible());
  // Only a focused terminal with a visible cursor redraws.
  EXPECT_FALSE(t.blink(true));
  t.set_focused(true);
  EXPECT_TRUE(t.blink(true));
  t.feed_output("\x1b[?25l");
  EXPECT_FALSE(t.blink(true));
}

// A prompt the shell draws again before echoing the command is not output; text that
// only looks like the prompt is kept.
TEST(Terminal, AgentOutputLeavesOutARedrawnPrompt) {
  // The prompt is "$" and the command "ls". In the second case "$ " stands right before the echoed
  // "ls" and is cut; in the third "other" follows it, so the line stays whole.
  struct Case {
    std::string echoed, taken;
  } cases[] = {
      {"ls\r\na\r\n$ ", "ls\na\n$"},
      {"\r$ ls\r\na\r\n$ ", "ls\na\n$"},
      {"$ other\r\n$ ", "$ other\n$"},
  };
  for (const Case& c : cases) {
    Terminal t("/tmp");
    t.agent_capture = AgentCapture{{}, "$", {}, "ls"};
    t.feed_output(c.echoed);
    EXPECT_EQ(t.take_agent_output(), c.taken) << c.echoed;
  }
}

TEST(Terminal, AgentCaptureKeepsItsTail) {
  Terminal t("/tmp");
  t.agent_capture = AgentCapture{};
  // Exactly kCaptureLimit bytes are still kept whole. The two more go over it, and the capture is
  // cut from the front to its last kCaptureKeep bytes, which end in one "a" and "bc".
  t.feed_output(std::string(kCaptureLimit, 'a'));
  EXPECT_EQ(t.agent_capture->bytes.size(), kCaptureLimit);
  t.feed_output("bc");
  ASSERT_EQ(t.agent_capture->bytes.size(), kCaptureKeep);
  EXPECT_EQ(t.agent_capture->bytes.substr(kCaptureKeep - 3), "abc");
}
