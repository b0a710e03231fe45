/*
 * Checks how a model's reply becomes a command typed at a shell prompt. The first tests call the
 * parsing, cleaning and prompt-building functions directly. The window tests then drive the ask
 * bar with simulated keys, while a scripted fake service streams the reply. The service, the app's
 * global config and the terminal's ask bar are the shared state, so each script and config has to
 * be in place before the Enter that sends a request.
 */
#include <gtest/gtest.h>

#include "ai/fake_service.h"
#include "ai/json.h"
#include "support/scoped_env.h"
#include "terminal/ai/ask.h"
#include "terminal_window.h"

using namespace terminal;
namespace client = ::ai::client;
namespace tai = terminal::ai;

// Fence lines and blank lines are dropped, leading "$ " prompts are stripped even when repeated,
// and the remaining lines are joined with " && ". So "$ cd src\n$ ls" becomes "cd src && ls", and
// a fence holding nothing gives an empty command.
TEST(TerminalAsk, RepliesBecomeOneCommandLine) {
  struct Case {
    std::string reply;
    std::string command;
  } cases[] = {
      {"```bash\ngit status\n```", "git status"},
      {"$ cd src\n$ ls", "cd src && ls"},
      {"make\n\n  \nmake test", "make && make test"},
      {"  $ $ echo hi  ", "echo hi"},
      {"```\n\n```", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(tai::parse_suggestion(c.reply), c.command) << c.reply;
}

// Carriage returns and newlines turn into spaces so that words stay apart; other controls vanish.
// Only the escape byte of a sequence goes, which leaves "[2J" as plain text. Some literals are
// split because a hex escape takes in each hex digit that follows: "\x01c" would be the single
// byte 0x1c.
TEST(TerminalAsk, SuggestedCommandsLoseEveryControlCharacter) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a\rb\nc", "a b c"},
      {"rm\x1b[2J x", "rm[2J x"},
      {"a\tb\x7f\x01"
       "c",
       "abc"},
      {"x\xc2\x9b"
       "1m\xc2\x85y",
       "x1my"},  // C1 controls written as UTF-8
      {"caf\xc3\xa9 \xe2\x86\x92", "caf\xc3\xa9 \xe2\x86\x92"},
  };
  for (const Case& c : cases) EXPECT_EQ(tai::clean_command(c.in), c.out);
}

TEST(TerminalAsk, PromptNamesTheShellSystemFolderAndRecentOutput) {
  // The request is trimmed at both ends and the recent output loses its trailing whitespace.
  auto with =
      tai::build_prompt("  undo the last commit ", "bash", "linux", "/home/u/p", "error: x  \n\n");
  ASSERT_EQ(with.size(), 2u);
  const auto& system = std::get<client::Message::System>(with[0].kind).text;
  EXPECT_EQ(system.substr(0, 40), "You turn requests into shell commands fo");
  EXPECT_EQ(std::count(system.begin(), system.end(), '\n'), 3);
  EXPECT_EQ(std::get<client::Message::User>(with[1].kind).text,
            "Shell: bash\nOS: linux\nWorking directory: /home/u/p\n\nRecent terminal output:\n"
            "<terminal>\nerror: x\n</terminal>\n\n\nRequest: undo the last commit");
  // Output made only of whitespace counts as none, so the whole <terminal> block is left out.
  auto without = tai::build_prompt("ls", "sh", "linux", "/", " \n ");
  EXPECT_EQ(std::get<client::Message::User>(without[1].kind).text,
            "Shell: sh\nOS: linux\nWorking directory: /\n\n\nRequest: ls");

  test_support::ScopedEnv env;
  env.unset("SHELL");
  // The name is read from SHELL on each call: its last path component, or "sh" when the variable
  // is unset.
  EXPECT_EQ(tai::shell_name(), "sh");
  env.set("SHELL", "/usr/bin/fish");
  EXPECT_EQ(tai::shell_name(), "fish");
}

namespace {

using terminal_test::TerminalWindowTest;

// Builds one server-sent event with the text at choices[0].delta.content. Going through the JSON
// library escapes newlines and control bytes in the content, which keeps the event on one data
// line; the blank line ends it.
std::string chunk(const std::string& content) {
  return "data: " +
         ::ai::to_compact(::ai::Json{
             {"choices",
              ::ai::Json::array({::ai::Json{{"delta", ::ai::Json{{"content", content}}}}})}}) +
         "\n\n";
}

std::string finish() {
  return "data: {\"choices\":[{\"finish_reason\":\"stop\",\"delta\":{}}]}\n\ndata: [DONE]\n\n";
}

struct AskTest : TerminalWindowTest {
  ::ai::testing::FakeService service;
  AskTest() {
    ::ai::AiConfig config = service.local_config();
    config.local_model = "test-model";
    app().set_global(config);
  }
  // Null while no bar is open. The terminal owns the bar and drops it on closing, so fetch the
  // pointer again after each step instead of keeping it.
  const tai::AskBar* bar() { return t().ask_bar.get(); }
};

}  // namespace

// The reply is cut in the middle of the command, so the pieces must be joined before parsing. "$
// echo hi" plus "\x07there" loses its prompt and the bell, leaving "echo hithere"; the "$ " in the
// expected line is the shell's own prompt.
TEST_F(AskTest, TheSuggestionIsTypedCleanedAndNotRun) {
  service.stream("/v1/chat/completions",
                 {::ai::testing::hold(), ::ai::testing::write(chunk("```bash\n$ echo hi")),
                  ::ai::testing::write(chunk("\x07there\n```")), ::ai::testing::write(finish())});
  wait_for_prompt();
  win->simulate_keystrokes("ctrl-shift-i");
  ASSERT_TRUE(bar());
  win->simulate_input("say hi");
  win->simulate_keystrokes("enter");
  // The reply is held until a second Enter has been pressed while the bar thinks.
  service.wait_until_holding();
  win->simulate_keystrokes("enter");
  ASSERT_TRUE(bar());
  EXPECT_EQ(bar()->status.kind, tai::AskStatus::Kind::Thinking);
  service.release();
  ASSERT_TRUE(run_until([&] { return !bar(); }));
  // A second wait is needed after the bar closes, because the text shows on the screen only once
  // the shell has echoed it.
  ASSERT_TRUE(run_until([&] { return t().prompt_text() == "$ echo hithere"; }))
      << t().screen().contents();
  EXPECT_EQ(service.requests().size(), 1u) << "Enter while thinking sends nothing more";
  std::string body = service.last_request().body;
  EXPECT_NE(body.find("Request: say hi"), std::string::npos) << body;
  EXPECT_NE(body.find("\"temperature\":0.1"), std::string::npos) << body;
  EXPECT_TRUE(t().focus_handle.is_focused(win->window())) << "the grid has the focus back";
  // Typed, not run: nothing printed "hithere" on a line of its own.
  EXPECT_FALSE(shows("\nhithere"));
}

// A reply of blank lines parses to an empty command, which must leave the bar open with an error
// rather than type nothing and close.
TEST_F(AskTest, FailuresStayInTheBarAndEscapeCancels) {
  service.stream("/v1/chat/completions",
                 {::ai::testing::write(chunk("\n\n")), ::ai::testing::write(finish())});
  wait_for_prompt();
  win->simulate_keystrokes("ctrl-shift-i");
  ASSERT_TRUE(bar());
  win->simulate_input("nothing useful");
  win->simulate_keystrokes("enter");
  ASSERT_TRUE(
      run_until([&] { return bar() && bar()->status.kind == tai::AskStatus::Kind::Error; }));
  EXPECT_EQ(bar()->status.error, "The model didn't suggest a command. Try rephrasing.");
  win->simulate_keystrokes("escape");
  EXPECT_FALSE(bar());

  // No model: the bar says so and sends nothing.
  test_support::ScopedEnv env;
  env.unset("OPENROUTER_API_KEY");
  app().set_global(::ai::AiConfig{});
  win->simulate_keystrokes("ctrl-shift-i");
  win->simulate_input("ls");
  win->simulate_keystrokes("enter");
  ASSERT_TRUE(bar());
  EXPECT_EQ(bar()->status.kind, tai::AskStatus::Kind::Error);
  EXPECT_EQ(bar()->status.error.substr(0, 23), "Connect a model first: ");
  // The one request is from the first half of the test; the attempt without a model adds none.
  EXPECT_EQ(service.requests().size(), 1u);
}

// Ctrl-E and Ctrl-U come first at a shell line, so text already there is cleared from its end back
// to its start. With bracketed paste on (mode 2004) the command is also wrapped in the paste
// markers. On the alternate screen (mode 1049) a full-screen program is reading, and the command
// goes in bare.
TEST_F(AskTest, ApplyingTypesIntoTheShellLineAsTheScreenAllows) {
  struct Case {
    std::string modes;
    std::string typed;
  } cases[] = {
      {"", "\x05\x15git log"},
      {"\x1b[?2004h", "\x05\x15\x1b[200~git log\x1b[201~"},
      {"\x1b[?1049h", "git log"},
  };
  for (const Case& c : cases) {
    auto term2 = app().create<Terminal>([](terminal_test::TermCx&) { return Terminal("/tmp"); });
    term2.update(app(), [&](Terminal& t, terminal_test::TermCx& cx) {
      // The modes must be fed before the suggestion is applied, since they decide which bytes are
      // sent.
      t.feed_output(c.modes);
      t.ask_bar = std::make_shared<tai::AskBar>();
      t.apply_suggestion(std::string("git log"), cx);
      EXPECT_FALSE(t.ask_bar);
      EXPECT_EQ(t.pending_input(), c.typed);
    });
  }
}
