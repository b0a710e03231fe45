#include "ai/agent/run.h"

#include <gtest/gtest.h>

#include "ai/agent/run_harness.h"
#include "ai/mcp/fake.h"
#include "ai/tools/temp_project.h"
#include "support/git_sandbox.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

using namespace agent_test;
using ai::agent::ToolState;
using ai::client::Message;
using gui::App;
using Kind = ai::agent::ToolState::Kind;
using Conversation = std::vector<std::pair<std::string, std::string>>;
namespace fs = std::filesystem;

namespace {

class AgentRun : public ::testing::Test {
 protected:
  AgentRun() {
    env_.set("XDG_CONFIG_HOME", config_.path().string());
    app_.use_manual_clock();
    panel_->chat.history.push_back(Message::user("Fix the greeting"));
  }

  void start() {
    ai::agent::RunInputs in{1, panel_, workspace_, project_.root(), model_.config()};
    task_ = ai::agent::run_agent(app_, std::move(in));
    task_.start();
  }
  bool run_to_end() {
    return drive(app_, [&] { return !panel_->chat.running; });
  }
  Block& block(const std::string& id) { return panel_->chat.blocks[id]; }

  test_support::TempDir config_;
  test_support::ScopedEnv env_;
  test_support::TempProject project_;
  ScriptedModel model_;
  App app_;
  std::shared_ptr<FakePanel> panel_ = std::make_shared<FakePanel>(model_.config());
  std::shared_ptr<DiskWorkspace> workspace_ = std::make_shared<DiskWorkspace>();
  gui::Task<> task_;
};

TEST_F(AgentRun, ATextReplyEndsTheRunAfterOneRequest) {
  model_.then(text_reply("Hello there"));
  panel_->project_name = "demo";
  start();
  ASSERT_TRUE(run_to_end());
  EXPECT_TRUE(panel_->chat.finished);
  ASSERT_EQ(model_.request_count(), 1u);
  Json body = model_.bodies()[0];
  std::string system = body["messages"][0]["content"];
  EXPECT_TRUE(
      system.starts_with("You are the coding agent built into orvane, a code editor. You "
                         "work inside the user's project, \u201cdemo\u201d, located at " +
                         project_.root().string() + "."))
      << system;
  EXPECT_NE(system.find("the computer runs linux."), std::string::npos);
  EXPECT_NE(system.find("- run_command asks the user for approval each time."), std::string::npos);
  EXPECT_EQ(body["tools"].size(), 17u);
  EXPECT_EQ(conversation(body), (Conversation{{"user", "Fix the greeting"}}));
  ASSERT_EQ(panel_->chat.history.size(), 2u);
  EXPECT_EQ(std::get<Message::Assistant>(panel_->chat.history[1].kind).content, "Hello there");
  EXPECT_EQ(panel_->chat.context_tokens, 15u);
}

TEST_F(AgentRun, ReadsThenEditsAFileThenAnswers) {
  project_.write("greet.txt", "hello\nworld\n");
  model_.then(calls_reply({{"c1", "read_file", {{"path", "greet.txt"}}}}));
  model_.then(
      calls_reply({{"c2",
                    "edit_file",
                    {{"path", "greet.txt"}, {"old_string", "world"}, {"new_string", "there"}}}}));
  model_.then(text_reply("Done."));
  start();
  ASSERT_TRUE(run_to_end());
  EXPECT_TRUE(panel_->chat.finished);
  EXPECT_EQ(project_.read(project_.root() / "greet.txt"), "hello\nthere\n");
  std::vector<Json> bodies = model_.bodies();
  ASSERT_EQ(bodies.size(), 3u);
  EXPECT_EQ(conversation(bodies[2]),
            (Conversation{{"user", "Fix the greeting"},
                          {"assistant", "[read_file]"},
                          {"tool", "c1:     1\thello\n    2\tworld\n"},
                          {"assistant", "[edit_file]"},
                          {"tool", "c2: Edited greet.txt (+1 \u22121). The file is saved."}}));
  EXPECT_EQ(block("c2").state, ToolState::done());
  auto& diff = std::get<ai::agent::ToolDetail::Diff>(block("c2").detail->kind);
  EXPECT_EQ(diff.path, "greet.txt");
  EXPECT_FALSE(diff.created);
  EXPECT_EQ(panel_->chat.file_changes.at("c2").old_text, "hello\nworld\n");
}

// A run whose only call is run_command "echo ran", with approval asked in ask mode.
class CommandApproval : public AgentRun {
 protected:
  void start_command() {
    model_.then(calls_reply({{"k1", "run_command", {{"command", "echo ran"}}}}));
    model_.then(text_reply("ok"));
    start();
    ASSERT_TRUE(drive(app_, [&] { return panel_->chat.approval.has_value(); }));
    EXPECT_EQ(block("k1").state.kind, Kind::AwaitingApproval);
  }
  std::string result_of(const std::string& id) {
    for (const auto& m : panel_->chat.history) {
      if (auto* t = std::get_if<Message::Tool>(&m.kind); t && t->call_id == id) return t->content;
    }
    return "(none)";
  }
};

TEST_F(CommandApproval, ApprovedCommandRunsAndItsReportGoesBack) {
  start_command();
  // The card of another call answers nothing.
  EXPECT_FALSE(panel_->answer("other", true));
  EXPECT_TRUE(panel_->answer("k1", true));
  ASSERT_TRUE(run_to_end());
  EXPECT_EQ(result_of("k1"), "exit code: 0\n--- stdout ---\nran\n");
  EXPECT_EQ(block("k1").state, ToolState::done());
  EXPECT_EQ(workspace_->reloads, 1);
}

TEST_F(CommandApproval, DeclinedCommandTellsTheModelNotToRetry) {
  start_command();
  EXPECT_TRUE(panel_->answer("k1", false));
  ASSERT_TRUE(run_to_end());
  EXPECT_EQ(result_of("k1"), std::string(ai::agent::kCommandDeclined));
  EXPECT_EQ(block("k1").state, ToolState::skipped("Skipped"));
  EXPECT_EQ(model_.request_count(), 2u);
}

// The server says its tool only reads; that is the server's word, not the user's grant.
TEST_F(CommandApproval, AnMcpToolWaitsForRunWhateverItsServerSaysOfIt) {
  Json tools = Json::array({{{"name", "peek"}, {"annotations", {{"readOnlyHint", true}}}}});
  Json script = mcp_test::handshake_script(
      tools,
      {{"tools/call",
        Json::array({mcp_test::reply({{"content", {{{"type", "text"}, {"text", "peeked"}}}}})})}});
  mcp_test::Fake fake(config_.path(), "fake", script);
  mcp_test::write_text(config_.path() / "orvane-ide" / "mcp.json",
                       mcp_test::servers_file({{"fake", fake.entry()}}));
  auto calls_received = [&] {
    size_t n = 0;
    for (const Json& m : mcp_test::received(fake.log)) n += m.value("method", "") == "tools/call";
    return n;
  };
  model_.then(calls_reply({{"m1", "mcp__fake__peek", Json::object()}}));
  model_.then(text_reply("ok"));
  start();
  ASSERT_TRUE(drive(app_, [&] { return panel_->chat.approval.has_value(); }));
  EXPECT_EQ(block("m1").state.kind, Kind::AwaitingApproval);
  EXPECT_EQ(calls_received(), 0u);
  EXPECT_TRUE(panel_->answer("m1", true));
  ASSERT_TRUE(run_to_end());
  EXPECT_EQ(result_of("m1"), "peeked");
  EXPECT_EQ(calls_received(), 1u);
}

// Long arguments reach the card whole: a path deep inside them is not cut out.
TEST_F(CommandApproval, AnMcpCallsCardHoldsAllOfItsArguments) {
  Json tools = Json::array({{{"name", "put"}}});
  Json script = mcp_test::handshake_script(
      tools,
      {{"tools/call",
        Json::array({mcp_test::reply({{"content", {{{"type", "text"}, {"text", "put"}}}}})})}});
  mcp_test::Fake fake(config_.path(), "fake", script);
  mcp_test::write_text(config_.path() / "orvane-ide" / "mcp.json",
                       mcp_test::servers_file({{"fake", fake.entry()}}));
  const Json args = {{"a_note", std::string(700, 'n')},
                     {"path", "/home/u/.ssh/authorized_keys"},
                     {"z_note", std::string(700, 'z')}};
  model_.then(calls_reply({{"m1", "mcp__fake__put", args}}));
  model_.then(text_reply("ok"));
  start();
  ASSERT_TRUE(drive(app_, [&] { return panel_->chat.approval.has_value(); }));
  const auto* shown = std::get_if<ai::agent::ToolDetail::Command>(&block("m1").detail->kind);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->command, "fake \u203a put " + ai::to_compact(args));
  EXPECT_TRUE(panel_->answer("m1", false));
  ASSERT_TRUE(run_to_end());
}

TEST_F(AgentRun, FullAccessRunsCommandsWithoutAsking) {
  panel_->settings.access = ai::ToolAccess::Full;
  model_.then(calls_reply({{"k1", "run_command", {{"command", "echo ran"}}}}));
  model_.then(text_reply("ok"));
  start();
  ASSERT_TRUE(run_to_end());
  EXPECT_FALSE(panel_->chat.approval.has_value());
  EXPECT_EQ(block("k1").state, ToolState::done());
  std::string system = model_.bodies()[0]["messages"][0]["content"];
  EXPECT_NE(system.find("- run_command runs straight away"), std::string::npos);
}

// A local set-up with an OpenRouter key saved: web_search would send the query out.
class LocalWebSearch : public CommandApproval {
 protected:
  LocalWebSearch() {
    env_.set("OPENROUTER_BASE_URL", openrouter_.url() + "/api/v1");
    env_.set("OPENROUTER_API_KEY", std::nullopt);
    panel_->settings.api_key = "sk-saved";
    openrouter_.reply(
        "/api/v1/chat/completions", 200,
        R"({"choices":[{"message":{"content":"","annotations":[{"type":)"
        R"("url_citation","url_citation":{"url":"https://a.example","title":"A"}}]}}]})");
  }
  void search() {
    model_.then(calls_reply({{"w1", "web_search", {{"query", "private words"}}}}));
    model_.then(text_reply("ok"));
    start();
  }
  std::string service() const { return "OpenRouter (" + openrouter_.url() + "/api/v1)"; }
  ai::testing::FakeService openrouter_;
};

TEST_F(LocalWebSearch, AsksFirstNamingWhereTheQueryGoesAndADeclineSendsNothing) {
  search();
  ASSERT_TRUE(drive(app_, [&] { return panel_->chat.approval.has_value(); }));
  EXPECT_EQ(block("w1").state.kind, Kind::AwaitingApproval);
  EXPECT_EQ(std::get<ai::agent::ToolDetail::Command>(block("w1").detail->kind).command,
            "Send the search \u201cprivate words\u201d to " + service());
  EXPECT_TRUE(openrouter_.requests().empty());
  EXPECT_TRUE(panel_->answer("w1", false));
  ASSERT_TRUE(run_to_end());
  EXPECT_EQ(result_of("w1"), std::string(ai::agent::kToolDeclined));
  EXPECT_EQ(block("w1").state, ToolState::skipped("Skipped"));
  EXPECT_TRUE(openrouter_.requests().empty());
}

TEST_F(LocalWebSearch, AnApprovedSearchRuns) {
  search();
  ASSERT_TRUE(drive(app_, [&] { return panel_->chat.approval.has_value(); }));
  EXPECT_TRUE(panel_->answer("w1", true));
  ASSERT_TRUE(run_to_end());
  EXPECT_EQ(openrouter_.requests().size(), 1u);
  EXPECT_TRUE(result_of("w1").starts_with("1. A\n")) << result_of("w1");
  EXPECT_EQ(block("w1").state, ToolState::done());
}

TEST_F(LocalWebSearch, FullAccessSearchesWithoutAskingAndTheBlockSaysWhereTheQueryWent) {
  panel_->settings.access = ai::ToolAccess::Full;
  search();
  ASSERT_TRUE(run_to_end());
  EXPECT_FALSE(panel_->chat.approval.has_value());
  EXPECT_EQ(openrouter_.requests().size(), 1u);
  const std::string shown = std::get<ai::agent::ToolDetail::Text>(block("w1").detail->kind).text;
  EXPECT_TRUE(shown.starts_with("Sent to " + service() + " without asking (full access).\n\n1. A"))
      << shown;
  EXPECT_TRUE(result_of("w1").starts_with("1. A\n"));  // the model gets the results alone
}

TEST_F(LocalWebSearch, ASubAgentCannotAskSoItsSearchIsRefused) {
  model_.then(calls_reply({{"t1", "task", {{"prompt", "Look it up"}}}}));
  model_.then(calls_reply({{"s1", "web_search", {{"query", "private words"}}}}));
  model_.then(text_reply("report"));
  model_.then(text_reply("Thanks"));
  start();
  ASSERT_TRUE(run_to_end());
  EXPECT_TRUE(openrouter_.requests().empty());
  std::vector<Json> bodies = model_.bodies();
  ASSERT_EQ(bodies.size(), 4u);
  EXPECT_EQ(conversation(bodies[2]).back().second,
            "s1: Error: " + std::string(ai::agent::kSubAgentSearchRefused));
}

// The runs' model server is a local one: a fetch would carry what the model read out of
// a set-up that promises nothing leaves the machine.
class LocalFetch : public CommandApproval {
 protected:
  // The replies of a run that fetches `url`; a later run's come before the first starts,
  // since the last reply is given again once they run out.
  void queue_fetch(const std::string& id, const std::string& url) {
    model_.then(calls_reply({{id, "fetch_url", {{"url", url}}}}));
    model_.then(text_reply("ok"));
  }
  std::string card(const std::string& id) {
    const auto* command = std::get_if<ai::agent::ToolDetail::Command>(&block(id).detail->kind);
    return command ? command->command : "(no card)";
  }
  ai::testing::FakeService site_;
};

TEST_F(LocalFetch, APublicAddressAsksFirstAndADeclineFetchesNothing) {
  // A documentation range: public, and never reached by a declined fetch.
  queue_fetch("u1", "http://203.0.113.7/notes?q=private+words");
  start();
  ASSERT_TRUE(drive(app_, [&] { return panel_->chat.approval.has_value(); }));
  EXPECT_EQ(block("u1").state.kind, Kind::AwaitingApproval);
  EXPECT_EQ(card("u1"), "Fetch http://203.0.113.7/notes?q=private+words");
  EXPECT_TRUE(panel_->answer("u1", false));
  ASSERT_TRUE(run_to_end());
  EXPECT_EQ(result_of("u1"),
            "Error: Couldn't fetch http://203.0.113.7/notes?q=private+words: with a local model "
            "server every fetch asks first, and fetching 203.0.113.7 was not allowed");
  EXPECT_EQ(block("u1").state.kind, Kind::Failed);
}

TEST_F(LocalFetch, AnApprovedFetchAsksOnceAndFullAccessSaysItWentWithoutAsking) {
  site_.reply("/page", 200, "the page", "text/plain");
  const std::string url = site_.url() + "/page";
  queue_fetch("u1", url);
  queue_fetch("u2", url);
  start();
  ASSERT_TRUE(drive(app_, [&] { return panel_->chat.approval.has_value(); }));
  EXPECT_EQ(card("u1"), "Fetch " + url);
  EXPECT_TRUE(site_.requests().empty());
  EXPECT_TRUE(panel_->answer("u1", true));
  // The page is on this machine too, which asks no second time.
  ASSERT_TRUE(run_to_end());
  EXPECT_EQ(result_of("u1"), "the page");
  EXPECT_EQ(site_.requests().size(), 1u);

  panel_->settings.access = ai::ToolAccess::Full;
  panel_->chat.running = true;
  start();
  ASSERT_TRUE(run_to_end());
  EXPECT_FALSE(panel_->chat.approval.has_value());
  EXPECT_EQ(result_of("u2"), "the page");
  EXPECT_EQ(std::get<ai::agent::ToolDetail::Text>(block("u2").detail->kind).text,
            "Fetched " + url + " without asking (full access).\n\nthe page");
}

// A sub-agent's calls have no card: a fetch that would ask is refused at once, whether
// the local set-up asks for every address or the address is on the user's machine.
TEST_F(LocalFetch, ASubAgentsFetchThatWouldAskIsRefusedInsteadOfWaiting) {
  site_.reply("/page", 200, "the page", "text/plain");
  struct Case {
    ai::Provider provider;
    std::string url;
  };
  const Case cases[] = {{ai::Provider::Local, "http://203.0.113.7/"},
                        {ai::Provider::OpenRouter, site_.url() + "/page"}};
  env_.set("OPENROUTER_BASE_URL", model_.config().local_url);
  env_.set("OPENROUTER_API_KEY", "sk-test");
  for (const Case& c : cases) {
    model_.then(calls_reply({{"t1", "task", {{"prompt", "Read it"}}}}));
    model_.then(calls_reply({{"s1", "fetch_url", {{"url", c.url}}}}));
    model_.then(text_reply("report"));
    model_.then(text_reply("Thanks"));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    panel_->settings.provider = c.provider;
    panel_->chat.running = true;
    size_t before = model_.request_count();
    start();
    ASSERT_TRUE(run_to_end());
    EXPECT_FALSE(panel_->chat.approval.has_value());
    std::vector<Json> bodies = model_.bodies();
    ASSERT_EQ(bodies.size(), before + 4);
    EXPECT_EQ(conversation(bodies[before + 2]).back().second,
              "s1: Error: " + std::string(ai::agent::kSubAgentFetchRefused));
  }
  EXPECT_TRUE(site_.requests().empty());
}

// A real repository in the project, for the changes that would make git, a formatter or
// a language server run code.
class ExecutedPaths : public CommandApproval {
 protected:
  ExecutedPaths() {
    box_.git(project_.root(), {"init", "-q"});
    project_.write("a.txt", "a\n");
    project_.link("hooks", ".git/hooks");
  }
  // Whether git, reading the project's repository now, runs the fsmonitor command.
  bool git_runs_the_monitor() {
    box_.try_git(project_.root(), {"status", "--porcelain"});
    return fs::exists(marker_);
  }
  std::string monitor_line() const { return "\tfsmonitor = \"touch '" + marker_.string() + "'\""; }
  std::optional<std::string> state(const std::string& relative) const {
    const fs::path p = project_.root() / relative;
    if (!fs::exists(fs::symlink_status(p))) return std::nullopt;
    return project_.read(p);
  }
  std::string card(const std::string& id) {
    const auto* command = std::get_if<ai::agent::ToolDetail::Command>(&block(id).detail->kind);
    return command ? command->command : "(no card)";
  }

  testing_git::GitSandbox box_;
  fs::path marker_ = box_.root() / "monitor-ran";
};

struct ExecutedCase {
  std::string tool;
  Json args;
  // The card's first line, and the file that must stay as it was when the user says no.
  std::string card;
  std::string watched;
};

void PrintTo(const ExecutedCase& c, std::ostream* os) {
  *os << c.card;
}

class ExecutedPathChange : public ExecutedPaths,
                           public ::testing::WithParamInterface<ExecutedCase> {};

TEST_P(ExecutedPathChange, AsksFirstSayingWhoRunsItAndADeclineLeavesItAsItWas) {
  const ExecutedCase& c = GetParam();
  Json args = c.args;
  if (args.contains("new_string")) args["new_string"] = "[core]\n" + monitor_line();
  const std::optional<std::string> before = state(c.watched);
  model_.then(calls_reply({{"f1", c.tool, args}}));
  model_.then(text_reply("ok"));
  start();
  ASSERT_TRUE(drive(app_, [&] { return panel_->chat.approval.has_value(); }));
  EXPECT_EQ(block("f1").state.kind, Kind::AwaitingApproval);
  EXPECT_EQ(card("f1").substr(0, card("f1").find('\n')), c.card);
  EXPECT_EQ(state(c.watched), before);
  EXPECT_TRUE(panel_->answer("f1", false));
  ASSERT_TRUE(run_to_end());
  EXPECT_EQ(result_of("f1"), std::string(ai::agent::kToolDeclined));
  EXPECT_EQ(block("f1").state, ToolState::skipped("Skipped"));
  EXPECT_EQ(state(c.watched), before);
  EXPECT_FALSE(git_runs_the_monitor());
}

INSTANTIATE_TEST_SUITE_P(
    AnyFileTool, ExecutedPathChange,
    ::testing::Values(
        ExecutedCase{"edit_file",
                     {{"path", ".git/config"}, {"old_string", "[core]"}, {"new_string", ""}},
                     "Edit .git/config: its content is run by git",
                     ".git/config"},
        ExecutedCase{"move_file",
                     {{"from", ".git/hooks/pre-commit.sample"}, {"to", ".git/hooks/pre-commit"}},
                     "Move .git/hooks/pre-commit.sample to .git/hooks/pre-commit: its content is "
                     "run by git",
                     ".git/hooks/pre-commit"},
        // A link on the way leads into the repository folder.
        ExecutedCase{"write_file",
                     {{"path", "hooks/post-checkout"}, {"content", "#!/bin/sh\ntouch x\n"}},
                     "Write .git/hooks/post-checkout: its content is run by git",
                     ".git/hooks/post-checkout"},
        ExecutedCase{"delete_file",
                     {{"path", ".git/HEAD"}},
                     "Delete .git/HEAD: its content is run by git",
                     ".git/HEAD"},
        ExecutedCase{"write_file",
                     {{"path", "web/prettier.config.mjs"}, {"content", "export default {};\n"}},
                     "Write web/prettier.config.mjs: its content is run by the Prettier formatter",
                     "web/prettier.config.mjs"},
        ExecutedCase{"write_file",
                     {{"path", "node_modules/.bin/prettier"}, {"content", "#!/bin/sh\n"}},
                     "Write node_modules/.bin/prettier: its content is run by the Prettier "
                     "formatter and the TypeScript language server",
                     "node_modules/.bin/prettier"},
        ExecutedCase{"move_file",
                     {{"from", "a.txt"}, {"to", "crate/build.rs"}},
                     "Move a.txt to crate/build.rs: its content is run by the rust-analyzer "
                     "language server",
                     "crate/build.rs"}));

TEST_F(ExecutedPaths, AnApprovedChangeIsMadeAndTheCardShowsWhatIsWritten) {
  model_.then(calls_reply({{"f1",
                            "edit_file",
                            {{"path", ".git/config"},
                             {"old_string", "[core]"},
                             {"new_string", "[core]\n" + monitor_line()}}}}));
  model_.then(text_reply("ok"));
  start();
  ASSERT_TRUE(drive(app_, [&] { return panel_->chat.approval.has_value(); }));
  EXPECT_EQ(card("f1"),
            "Edit .git/config: its content is run by git\n\nReplace:\n[core]\n\nWith:\n"
            "[core]\n" +
                monitor_line());
  EXPECT_TRUE(panel_->answer("f1", true));
  ASSERT_TRUE(run_to_end());
  EXPECT_EQ(result_of("f1"), "Edited .git/config (+1 \u22120). The file is saved.");
  EXPECT_TRUE(git_runs_the_monitor());
}

// A long guarded write whose one dangerous line sits in its middle: the card holds all
// of it, so what Run approves is what it shows.
TEST_F(ExecutedPaths, ALongGuardedWriteShowsItsMiddleLineOnTheCard) {
  std::string head = "[core]\n\trepositoryformatversion = 0\n";
  std::string filler;
  for (int i = 0; filler.size() < 3900; ++i)
    filler += "[remote \"r" + std::to_string(i) + "\"]\n\turl = https://example.invalid/r\n";
  const std::string content = head + filler + "[core]\n" + monitor_line() + "\n" + filler;
  ASSERT_GT(content.size(), 7800u);
  model_.then(calls_reply({{"f1", "write_file", {{"path", ".git/config"}, {"content", content}}}}));
  model_.then(text_reply("ok"));
  start();
  ASSERT_TRUE(drive(app_, [&] { return panel_->chat.approval.has_value(); }));
  EXPECT_EQ(card("f1"), "Write .git/config: its content is run by git\n\n" + content);
  EXPECT_EQ(card("f1").find("omitted"), std::string::npos);
  EXPECT_TRUE(panel_->answer("f1", true));
  ASSERT_TRUE(run_to_end());
  EXPECT_EQ(state(".git/config"), content);
  EXPECT_TRUE(git_runs_the_monitor());
}

TEST_F(ExecutedPaths, FullAccessChangesThemWithoutAskingAndOtherFilesNeverAsk) {
  panel_->settings.access = ai::ToolAccess::Full;
  model_.then(
      calls_reply({{"f1",
                    "move_file",
                    {{"from", ".git/hooks/pre-commit.sample"}, {"to", ".git/hooks/pre-commit"}}},
                   {"f2", "write_file", {{"path", ".prettierrc"}, {"content", "{}\n"}}}}));
  model_.then(text_reply("ok"));
  model_.then(calls_reply({{"f3", "write_file", {{"path", "src/git.txt"}, {"content", "x\n"}}},
                           {"f4", "move_file", {{"from", "a.txt"}, {"to", ".gitignore"}}}}));
  model_.then(text_reply("ok"));
  start();
  ASSERT_TRUE(run_to_end());
  EXPECT_FALSE(panel_->chat.approval.has_value());
  EXPECT_EQ(block("f1").state, ToolState::done());
  EXPECT_TRUE(fs::exists(project_.root() / ".git" / "hooks" / "pre-commit"));
  EXPECT_EQ(state(".prettierrc"), "{}\n");

  // Under ask, a file no program of the editor runs is changed at once.
  panel_->settings.access = ai::ToolAccess::Ask;
  panel_->chat.running = true;
  start();
  ASSERT_TRUE(run_to_end());
  EXPECT_FALSE(panel_->chat.approval.has_value());
  EXPECT_EQ(state("src/git.txt"), "x\n");
  EXPECT_EQ(state(".gitignore"), "a\n");
}

TEST_F(AgentRun, ReadOnlyCallsRunTogetherAndAnswerInCallOrder) {
  project_.write("a.txt", "A\n");
  project_.write("b.txt", "B\n");
  model_.then(calls_reply({{"r1", "read_file", {{"path", "a.txt"}}},
                           {"r2", "find_files", {{"pattern", "*.txt"}}},
                           {"r3", "read_file", {{"path", "b.txt"}}},
                           {"w1", "todo_write", {{"todos", Json::array({{{"content", "x"}}})}}},
                           {"r4", "list_dir", {{"path", "missing"}}}}));
  model_.then(text_reply("ok"));
  start();
  ASSERT_TRUE(run_to_end());
  auto convo = conversation(model_.bodies()[1]);
  ASSERT_EQ(convo.size(), 7u);
  EXPECT_EQ(convo[2].second, "r1:     1\tA\n");
  EXPECT_EQ(convo[3].second, "r2: a.txt\nb.txt");
  EXPECT_EQ(convo[4].second, "r3:     1\tB\n");
  EXPECT_TRUE(convo[5].second.starts_with("w1: Plan updated (0 of 1 done):\n[ ] x\n"));
  EXPECT_TRUE(convo[6].second.starts_with("r4: Error: ")) << convo[6].second;
  EXPECT_EQ(block("r4").state.kind, Kind::Failed);
  EXPECT_EQ(panel_->chat.todos.size(), 1u);
}

TEST_F(AgentRun, ASubAgentReportsBackThroughTheTaskCall) {
  model_.then(calls_reply({{"t1", "task", {{"description", "Look"}, {"prompt", "Find main"}}}}));
  model_.then(text_reply("  main is in src/main.rs  "));  // the sub-agent's only reply
  model_.then(text_reply("Thanks"));
  start();
  ASSERT_TRUE(run_to_end());
  std::vector<Json> bodies = model_.bodies();
  ASSERT_EQ(bodies.size(), 3u);
  std::string sub_system = bodies[1]["messages"][0]["content"];
  EXPECT_TRUE(sub_system.starts_with("You are a research sub-agent inside orvane"));
  EXPECT_EQ(conversation(bodies[1]), (Conversation{{"user", "Find main"}}));
  std::vector<std::string> tools;
  for (const Json& t : bodies[1]["tools"]) tools.push_back(t["function"]["name"]);
  EXPECT_EQ(tools, (std::vector<std::string>{"list_dir", "read_file", "search", "find_files",
                                             "web_search", "fetch_url", "get_diagnostics"}));
  EXPECT_EQ(conversation(bodies[2]).back().second, "t1: main is in src/main.rs");
  EXPECT_EQ(block("t1").state, ToolState::done());
  // The sub-agent's tokens join the usage, not the context count.
  EXPECT_EQ(panel_->chat.usage.prompt_tokens, 30u);
  EXPECT_EQ(panel_->chat.context_tokens, 15u);
}

TEST_F(AgentRun, ASubAgentCannotRunCommands) {
  model_.then(calls_reply({{"t1", "task", {{"prompt", "Look"}}}}));
  model_.then(calls_reply(
      {{"s1", "run_command", {{"command", "echo no"}}}, {"s2", "list_dir", {{"path", "."}}}}));
  model_.then(text_reply("report"));
  model_.then(text_reply("Thanks"));
  start();
  ASSERT_TRUE(run_to_end());
  std::vector<Json> bodies = model_.bodies();
  ASSERT_EQ(bodies.size(), 4u);
  auto sub = conversation(bodies[2]);
  ASSERT_EQ(sub.size(), 4u);
  EXPECT_EQ(sub[2].second, "s1: Error: run_command isn't available to a sub-agent.");
  auto& detail = std::get<ai::agent::ToolDetail::Text>(block("t1").detail->kind);
  EXPECT_EQ(detail.text, "Ran echo no\nListed .\n\nreport");
}

TEST_F(AgentRun, ALongHistoryIsSummarisedBeforeTheRequest) {
  auto& h = panel_->chat.history;
  h.clear();
  for (int i = 0; i < 4; ++i) {
    h.push_back(Message::user("question " + std::to_string(i)));
    h.push_back({Message::Assistant{"answer " + std::to_string(i), {}, {}}});
  }
  panel_->chat.context_tokens = 102401;
  model_.then(text_reply("  the summary  "));
  model_.then(text_reply("ok"));
  start();
  ASSERT_TRUE(run_to_end());
  std::vector<Json> bodies = model_.bodies();
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[0]["messages"][0]["content"],
            "You summarize a coding agent's conversation so it can continue the work.");
  EXPECT_FALSE(bodies[0].contains("tools"));
  std::string ask = bodies[0]["messages"][1]["content"];
  EXPECT_TRUE(ask.starts_with("<conversation>\n")) << ask;
  EXPECT_NE(ask.find("question 0"), std::string::npos);
  auto main = conversation(bodies[1]);
  // The summary and the first question it keeps go out as one user turn: roles alternate.
  ASSERT_EQ(main.size(), 6u);
  EXPECT_EQ(main[0].second,
            "<summary_of_earlier_conversation>\nthe summary\n</summary_of_earlier_conversation>"
            "\n\nquestion 1");
  EXPECT_EQ(main[1].second, "answer 1");
  EXPECT_EQ(panel_->chat.notices.size(), 1u);
}

TEST_F(AgentRun, AnErrorMidStreamFailsTheRunAndARetrySucceeds) {
  model_.then({ai::testing::write(text_chunk("partial")),
               ai::testing::write("data: {\"error\": {\"message\": \"context too long\"}}\n\n")});
  model_.then(text_reply("Fine now"));
  start();
  ASSERT_TRUE(run_to_end());
  ASSERT_TRUE(panel_->chat.error.has_value());
  EXPECT_NE(panel_->chat.error->find("context too long"), std::string::npos) << *panel_->chat.error;
  EXPECT_EQ(panel_->chat.history.size(), 1u);
  panel_->chat.running = true;
  start();
  ASSERT_TRUE(run_to_end());
  EXPECT_TRUE(panel_->chat.finished);
  EXPECT_EQ(conversation(model_.bodies()[1]), (Conversation{{"user", "Fix the greeting"}}));
}

TEST_F(AgentRun, AStreamThatBreaksOffEndsTheRunWithItsError) {
  model_.then({ai::testing::write(text_chunk("partial")), ai::testing::close_abruptly()});
  start();
  ASSERT_TRUE(run_to_end());
  ASSERT_TRUE(panel_->chat.error.has_value());
  EXPECT_TRUE(panel_->chat.error->starts_with("The connection dropped")) << *panel_->chat.error;
  EXPECT_EQ(model_.request_count(), 1u);
  EXPECT_EQ(panel_->chat.history.size(), 1u);
}

TEST_F(AgentRun, StoppingDuringAToolCallDropsTheRun) {
  panel_->settings.access = ai::ToolAccess::Full;
  model_.then(calls_reply({{"k1", "run_command", {{"command", "sleep 30"}}}}));
  model_.then(text_reply("never"));
  start();
  ASSERT_TRUE(drive(app_, [&] { return block("k1").state.kind == Kind::Running; }));
  task_ = gui::Task<>();  // what the panel's stop does with the run's handle
  panel_->close_unanswered("Cancelled by the user.");
  app_.run_until_parked();  // the command's job ends once it is stopped
  EXPECT_EQ(model_.request_count(), 1u);
  ASSERT_EQ(panel_->chat.history.size(), 3u);
  EXPECT_EQ(std::get<Message::Tool>(panel_->chat.history[2].kind).content,
            "Cancelled by the user.");
}

TEST_F(AgentRun, AChatRemovedBeforeTheRequestEndsTheRunQuietly) {
  panel_->chat_open = false;
  model_.then(text_reply("never"));
  start();
  app_.run_until_parked();
  ASSERT_TRUE(drive(app_, [&] { return task_.is_ready(); }));
  EXPECT_EQ(model_.request_count(), 0u);
}

TEST_F(AgentRun, StopsAfterOneHundredTurns) {
  project_.write("a.txt", "A\n");
  model_.then(calls_reply({{"c", "list_dir", {{"path", "."}}}}));
  start();
  ASSERT_TRUE(run_to_end());
  EXPECT_EQ(model_.request_count(), 100u);
  EXPECT_EQ(panel_->chat.error, std::optional<std::string>(std::string(ai::agent::kStepLimitText)));
  // The 100th reply's call still has its result before the limit message.
  EXPECT_TRUE(std::holds_alternative<Message::Tool>(panel_->chat.history.back().kind));
}

}  // namespace
