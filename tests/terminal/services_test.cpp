#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "terminal/ai/capture.h"
#include "terminal/terminal.h"
#include "terminal_window.h"

using namespace terminal;
using namespace std::chrono_literals;

namespace {

// A terminal without a shell whose clock the test moves.
struct ClockedTerminal {
  gui::Instant now = gui::Instant{} + 1h;
  Terminal t{"/tmp"};
  ClockedTerminal() {
    t.set_clock([this] { return now; });
  }
};

}  // namespace

TEST(TerminalServices, CommandsAreTypedAsLinesEndingInEnter) {
  struct Case {
    std::string command;
    bool interrupt;
    std::string typed;
  } cases[] = {
      {"a\r\nb", false, "a\rb\r"},
      {"ls -l  \n\n", false, "ls -l\r"},
      {"x\ny", true, "\x03x\ry\r"},
  };
  for (const Case& c : cases) {
    Terminal t("/tmp");
    ASSERT_TRUE(t.run_for_agent(c.command, c.interrupt).ok());
    EXPECT_EQ(t.pending_input(), c.typed) << c.command;
  }
}

TEST(TerminalServices, RefusesAnExitedShellAndAFullScreenProgramWithoutInterrupt) {
  Terminal pager("/tmp");
  pager.feed_output("\x1b[?1049h");
  auto refused = pager.run_for_agent("ls", false);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(),
            "A full-screen program (like an editor or pager) is open in the terminal. Ask the user "
            "to close it, or retry with interrupt.");
  EXPECT_EQ(pager.pending_input(), "");
  EXPECT_FALSE(pager.agent_capture);
  ASSERT_TRUE(pager.run_for_agent("ls", true).ok());
  EXPECT_EQ(pager.pending_input(), "\x03ls\r");

  Terminal ended("/tmp");
  ended.apply_events({TerminalEvent{TerminalEvent::Exit{"Success"}}});
  auto gone = ended.run_for_agent("ls", false);
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.message(), "The terminal's shell has exited.");
}

TEST(TerminalServices, FinishedOnceTheSamePromptIsBackAndOutputRested) {
  ClockedTerminal c;
  c.t.feed_output("$ ");
  ASSERT_TRUE(c.t.run_for_agent("true", false).ok());
  EXPECT_EQ(c.t.agent_capture->prompt_before, "$");
  EXPECT_FALSE(c.t.poll_agent_run(false)->finished) << "no line feed yet";
  c.t.feed_output("true\r\n$ ");
  c.now += 149ms;
  EXPECT_FALSE(c.t.poll_agent_run(false)->finished) << "output too recent";
  c.now += 1ms;
  EXPECT_TRUE(c.t.poll_agent_run(false)->finished);
  // Something typed after the prompt is not the same prompt.
  c.t.feed_output("l");
  c.now += 1s;
  EXPECT_FALSE(c.t.poll_agent_run(false)->finished);
}

TEST(TerminalServices, ADifferentPromptOrAnInterruptNeverFinishes) {
  ClockedTerminal cd;
  cd.t.feed_output("~ $ ");
  ASSERT_TRUE(cd.t.run_for_agent("cd src", false).ok());
  cd.t.feed_output("cd src\r\n~/src $ ");
  cd.now += 1s;
  EXPECT_FALSE(cd.t.poll_agent_run(false)->finished);

  ClockedTerminal interrupted;
  interrupted.t.feed_output("$ ");
  ASSERT_TRUE(interrupted.t.run_for_agent("ls", true).ok());
  interrupted.t.feed_output("^C\r\n$ ls\r\n$ ");
  interrupted.now += 1s;
  EXPECT_EQ(interrupted.t.agent_capture->prompt_before, "");
  EXPECT_FALSE(interrupted.t.poll_agent_run(false)->finished);

  Terminal none("/tmp");
  EXPECT_FALSE(none.poll_agent_run(true));
  EXPECT_EQ(none.take_agent_output(), "");
}

// What the user left typed on the shell's line is erased before the agent's command, so
// that the command runs alone, and the prompt it waits for is the one from before the
// typing. A line the user ended (Enter, Ctrl+C) needs no erasing.
TEST(TerminalServices, TextTypedOnThePromptIsErasedBeforeTheCommand) {
  struct Case {
    std::string typed;  // by the user, each chunk echoed after it is written
    std::string sent;   // what the agent's run writes
    std::string prompt_before;
  } cases[] = {
      {"touch M/PEND",
       "\x05\x15"
       "echo visible\r",
       "$"},
      {"ls\r", "echo visible\r", "$"},
      {"sleep 9\x03", "echo visible\r", "$"},
      {"", "echo visible\r", "$"},
  };
  for (const Case& c : cases) {
    ClockedTerminal t;
    t.t.feed_output("$ ");
    t.t.commit_text(c.typed);
    // The shell's echo: a line ended by the user comes back to a bare prompt.
    const bool ended = !c.typed.empty() && (c.typed.back() == '\r' || c.typed.back() == '\x03');
    t.t.feed_output(ended ? "\r\n$ " : c.typed);
    const size_t before = t.t.pending_input().size();
    ASSERT_TRUE(t.t.run_for_agent("echo visible", false).ok());
    EXPECT_EQ(t.t.pending_input().substr(before), c.sent) << c.typed;
    EXPECT_EQ(t.t.agent_capture->prompt_before, c.prompt_before) << c.typed;
  }

  // Once the line is erased and the command ran, the bare prompt is back: finished.
  ClockedTerminal t;
  t.t.feed_output("$ ");
  t.t.commit_text("touch M/PEND");
  t.t.feed_output("touch M/PEND");
  ASSERT_TRUE(t.t.run_for_agent("echo visible", false).ok());
  t.t.feed_output("\r$ \x1b[Kecho visible\r\nvisible\r\n$ ");
  t.now += 150ms;
  EXPECT_TRUE(t.t.poll_agent_run(false)->finished);
  // An interrupt's Ctrl+C ends the typed line itself.
  t.t.commit_text("half");
  const size_t before = t.t.pending_input().size();
  ASSERT_TRUE(t.t.run_for_agent("ls", true).ok());
  EXPECT_EQ(t.t.pending_input().substr(before), "\x03ls\r");
}

TEST(TerminalServices, CaptureTextPlaysTheBytesOnAScreen) {
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"10%\r50%\r100%\r\ndone\r\n\r\n\r\n", "100%\ndone"},
      {"\x1b[31mred\x1b[0m plain\r\n", "red plain"},
      {"a\r\n\r\nb", "a\n\nb"},
  };
  for (const Case& c : cases) EXPECT_EQ(ai::capture_text(c.bytes, 80), c.text);

  std::string flood;
  for (int i = 0; i < 900; ++i)
    flood += "line " + std::to_string(i) + " " + std::string(60, 'x') + "\r\n";
  std::string text = ai::capture_text(flood, 80);
  EXPECT_LE(text.size(), ai::kCaptureTextBudget + 64);
  EXPECT_NE(text.find("bytes omitted"), std::string::npos);
  EXPECT_NE(text.find("line 899 "), std::string::npos);
}

TEST(TerminalServices, TakeEndsTheCaptureWithItsText) {
  ClockedTerminal c;
  ASSERT_TRUE(c.t.run_for_agent("echo hi", false).ok());
  c.t.feed_output("echo hi\r\nhi\r\n");
  auto poll = c.t.poll_agent_run(true);
  ASSERT_TRUE(poll);
  EXPECT_EQ(poll->text, "echo hi\nhi");
  EXPECT_EQ(c.t.take_agent_output(), "echo hi\nhi");
  EXPECT_FALSE(c.t.agent_capture);
}

TEST(TerminalServices, RecentTextReadsScrollbackThenScreen) {
  Terminal t("/tmp");
  t.resize_grid(4, 20);
  t.feed_output("one\r\ntwo\r\n\r\nfour\r\nfive\r\nsix   ");
  // Scrollback: one, two; screen: "", four, five, six.
  ASSERT_EQ(t.screen().rows(), 4);
  t.screen().set_scrollback_offset(1);
  struct Case {
    size_t n;
    std::string text;
  } cases[] = {
      {2, "five\nsix"},
      {4, "\nfour\nfive\nsix"},
      {5, "two\n\nfour\nfive\nsix"},
      {80, "one\ntwo\n\nfour\nfive\nsix"},
  };
  for (const Case& c : cases) EXPECT_EQ(t.recent_text(c.n), c.text) << c.n;
  EXPECT_EQ(t.screen().scrollback_offset(), 1u) << "the view stays where it was";
}

namespace {
using terminal_test::TerminalWindowTest;
}

TEST_F(TerminalWindowTest, AgentRunsACommandInTheShellAndReadsItsOutput) {
  // In a terminal whose shell has drawn its prompt, and in one just opened for the
  // command, before the shell drew anything.
  for (bool prompt_drawn : {true, false}) {
    if (prompt_drawn) {
      wait_for_prompt();
    } else {
      term = app().create<terminal_test::Term>([&](terminal_test::TermCx& cx) {
        return terminal_test::Term(terminal_test::quiet_bash(), cx);
      });
    }
    ASSERT_TRUE(update([](Terminal& t, auto&) {
                  return t.run_for_agent("printf 'x%sy\\n' 1 2", false);
                }).ok());
    std::optional<AgentPoll> poll;
    ASSERT_TRUE(run_until([&] {
      test.advance_clock(50ms);
      poll = update([](Terminal& t, auto&) { return t.poll_agent_run(false); });
      return poll && poll->finished;
    })) << t().screen().contents();
    std::string out = update([](Terminal& t, auto&) { return t.take_agent_output(); });
    EXPECT_EQ(out, "printf 'x%sy\\n' 1 2\nx1y\nx2y\n$") << prompt_drawn;
    EXPECT_EQ(update([](Terminal& t, auto&) { return t.recent_text(2); }), "x2y\n$");
  }
}

// In a real shell: a line the user left half-typed does not join the agent's command, and
// the command is seen to finish.
TEST_F(TerminalWindowTest, AgentsCommandRunsAloneAfterTextTheUserLeftTyped) {
  test_support::TempDir dir;
  std::filesystem::create_directories(dir / "M");
  term = app().create<terminal_test::Term>([&](terminal_test::TermCx& cx) {
    return terminal_test::Term(terminal_test::quiet_bash(dir.path()), cx);
  });
  wait_for_prompt();
  update([](Terminal& t, auto&) {
    t.commit_text("touch M/PEND");
    return 0;
  });
  ASSERT_TRUE(run_until([&] { return t().prompt_text() == "$ touch M/PEND"; }))
      << t().screen().contents();
  ASSERT_TRUE(
      update([](Terminal& t, auto&) { return t.run_for_agent("echo visible", false); }).ok());
  std::optional<AgentPoll> poll;
  ASSERT_TRUE(run_until([&] {
    test.advance_clock(50ms);
    poll = update([](Terminal& t, auto&) { return t.poll_agent_run(false); });
    return poll && poll->finished;
  })) << t().screen().contents();
  const std::string out = update([](Terminal& t, auto&) { return t.take_agent_output(); });
  EXPECT_NE(out.find("\nvisible\n"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(dir / "M" / "PEND"));
  EXPECT_FALSE(std::filesystem::exists(dir / "M" / "PENDecho"));
  EXPECT_FALSE(std::filesystem::exists(dir / "visible"));
}
