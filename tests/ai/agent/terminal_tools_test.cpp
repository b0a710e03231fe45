/*
 * Drives run_in_terminal and read_terminal through run_tool_call, against a fake panel and
 * workspace and on a clock the tests move by hand. A test sets the workspace's fields to script
 * what the terminal reports, calls start, which spawns the call and runs the app until it parks,
 * then moves time on with polls. The answer is read from result, which stays empty while the call
 * waits, and the workspace's other fields show what was typed, polled or reloaded.
 */
#include <gtest/gtest.h>

#include "ai/agent/run_harness.h"
#include "ai/agent/tool_call.h"

using namespace agent_test;

namespace {

// Begins with the unit because each test puts its own number of seconds in front.
const std::string kStillRunning =
    "s; it keeps going. Check on it later with read_terminal, or stop it with run_in_terminal and "
    "interrupt.)";

class TerminalTools : public ::testing::Test {
 protected:
  TerminalTools() {
    app.use_manual_clock();
    panel->settings.access = ai::ToolAccess::Full;
    workspace->terminal = "$ ";
  }
  // Starts the call; `result` fills in when it ends.
  void start(const std::string& name, const Json& args) {
    ai::agent::ToolContext c{&app, 1, panel, workspace, "/p"};
    task = app.spawn([this, c, name, args](gui::App&) -> gui::Task<> {
      result = co_await ai::agent::run_tool_call(c, {"t1", name, ai::to_compact(args)});
    });
    app.run_until_parked();
  }
  void polls(int n) {
    // Time moves in separate steps, not one jump, so each poll can run and set up the next.
    for (int i = 0; i < n; ++i) app.advance_clock(std::chrono::milliseconds(150));
  }
  gui::App app;
  std::shared_ptr<FakePanel> panel = std::make_shared<FakePanel>(ai::AiConfig::defaults());
  std::shared_ptr<DiskWorkspace> workspace = std::make_shared<DiskWorkspace>();
  // Declared after app, so it is destroyed first: a call still waiting is dropped while the app it
  // points at is alive.
  gui::Task<> task;
  std::optional<std::string> result;
};

TEST_F(TerminalTools, WaitZeroReturnsAfterTheFirstPoll) {
  start("run_in_terminal", {{"command", "npm run dev"}, {"wait_seconds", 0}});
  EXPECT_FALSE(result);
  polls(1);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, "(no output yet)\n\n(Still running in the terminal after 0" + kStillRunning);
  EXPECT_EQ(workspace->poll_count, 1);
  EXPECT_EQ(workspace->typed, (std::vector<std::string>{"npm run dev"}));
}

TEST_F(TerminalTools, AFinishedCommandGivesItsOutput) {
  // The first poll reports a command still running and the second a finished one, so the result
  // must appear at the second.
  workspace->polls = {{"", false}, {"", true}};
  workspace->output = "built\n";
  start("run_in_terminal", {{"command", "make"}});
  polls(1);
  EXPECT_FALSE(result);
  polls(1);
  EXPECT_EQ(result, std::optional<std::string>("built\n"));
  EXPECT_EQ(workspace->reloads, 1);
}

TEST_F(TerminalTools, TheWaitEndsAfterItsSecondsWithTextEveryFourthPoll) {
  workspace->output = "partial";
  start("run_in_terminal", {{"command", "serve"}, {"wait_seconds", 1}});
  // Six polls reach 900 ms and the seventh 1050 ms, the first past the one second asked for. Of
  // these seven only the fourth reads the text, hence one text poll.
  polls(7);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, "partial\n\n(Still running in the terminal after 1" + kStillRunning);
  EXPECT_EQ(workspace->poll_count, 7);
  EXPECT_EQ(workspace->text_polls, 1);
}

TEST_F(TerminalTools, ReadTerminalBoundsItsLinesAndNamesEmptyAndMissing) {
  struct Case {
    Json lines;
    std::optional<std::string> terminal;
    size_t asked;
    std::string result;
  };
  // The line count is held between 1 and 1000, so 0 asks for 1 and 5000 for 1000. A null here
  // leaves the argument out, which gives 80.
  std::vector<Case> cases = {
      {0, "$ ls\nsrc", 1, "$ ls\nsrc"},
      {5000, "x", 1000, "x"},
      {nullptr, " \n ", 80, "The terminal is empty."},
      {nullptr, std::nullopt, 80,
       "The terminal isn't open for this project. run_in_terminal starts one."},
  };
  for (const Case& c : cases) {
    workspace->terminal = c.terminal;
    result.reset();
    start("read_terminal", c.lines.is_null() ? Json::object() : Json{{"lines", c.lines}});
    EXPECT_EQ(result, std::optional<std::string>(c.result));
    if (c.terminal) EXPECT_EQ(workspace->terminal_lines_asked, c.asked);
  }
}

// Ctrl+C stops whatever the user has running in the terminal: the card says so before
// the command it then types; a call without it says nothing of the kind.
TEST_F(TerminalTools, ACardThatInterruptsSaysSoAboveItsCommand) {
  panel->settings.access = ai::ToolAccess::Ask;
  for (bool interrupt : {true, false}) {
    // Both rounds use the id "t1", so a note left from the first would be taken for the second's.
    panel->chat.notes.clear();
    start("run_in_terminal", {{"command", "echo hi"}, {"interrupt", interrupt}});
    ASSERT_TRUE(panel->chat.approval) << interrupt;
    // at() throws on a missing key, so the call that doesn't interrupt must still leave an entry,
    // an empty one.
    EXPECT_EQ(panel->chat.notes.at("t1"),
              interrupt ? "Interrupts what is running in the terminal (Ctrl+C), then runs:" : "");
    EXPECT_TRUE(workspace->typed.empty()) << "nothing is typed before the answer";
    // Refusing ends the call with nothing typed, which the second round's check relies on.
    EXPECT_TRUE(panel->answer("t1", false));
    app.run_until_parked();
  }
}

TEST_F(TerminalTools, NoTerminalIsAnError) {
  workspace->terminal.reset();
  start("run_in_terminal", {{"command", "make"}});
  EXPECT_EQ(result, std::optional<std::string>("Error: This project's terminal isn't available."));
}

}  // namespace
