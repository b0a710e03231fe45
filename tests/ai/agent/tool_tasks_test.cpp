/*
 * Runs the awaitable forms of the tools inside an App and checks what they hand back. Each test
 * spawns a coroutine that awaits its tasks one after another, runs the app until it parks, and
 * then reads the values the coroutine left in the test's own variables. Those are captured by
 * reference, so they are declared before the task and outlive it.
 */
#include "ai/agent/tool_tasks.h"

#include <chrono>

#include <gtest/gtest.h>

#include "ai/mcp/fake.h"
#include "ai/tools/glob.h"
#include "ai/tools/list_dir.h"
#include "ai/tools/read_file.h"
#include "ai/tools/search.h"
#include "ai/tools/temp_project.h"
#include "gui/app.h"

using gui::App;
using gui::Task;
using test_support::TempProject;
using namespace ai::agent;

namespace {

// Folds success and failure into one string, so that results and refusals can stand in one
// expected list.
std::string text_of(const Result<std::string>& r) {
  return r ? *r : "error: " + r.message();
}

}  // namespace

TEST(ToolTasks, GiveTheExecutorsResultsBack) {
  TempProject p;
  p.write("src/main.rs", "fn main() {\n    let x = 1;\n}\n");
  App app;
  app.use_manual_clock();
  std::vector<std::string> got;
  ai::tools::CommandResult command;
  auto task = app.spawn([&](App& app) -> Task<> {
    // Each task is held in a variable: GCC 12 destroys a temporary in a co_await twice.
    auto listed = list_dir_task(app, p.root(), ".");
    got.push_back(text_of(co_await listed));
    auto read = read_file_task(app, p.root(), "src/main.rs", 2, 2);
    got.push_back(text_of(co_await read));
    auto files = find_files_task(app, p.root(), "*.rs", std::nullopt);
    got.push_back(text_of(co_await files));
    // "LET" finds "let" here, so with false as the last argument the search ignores case.
    auto lines = search_task(app, p.root(), "LET", "src", "*.rs", false);
    got.push_back(text_of(co_await lines));
    auto refused = list_dir_task(app, p.root(), "..");
    got.push_back(text_of(co_await refused));
    auto ran = run_command_task(app, p.root(), "echo hi", 10);
    command = co_await ran;
    // A blank query and an empty URL are answered with an error, so no network is needed.
    auto searched = web_search_task(app, ai::AiConfig::defaults(), " ", std::nullopt);
    Result<ai::web::SearchOutcome> outcome = co_await searched;
    got.push_back(outcome ? outcome->text : "error: " + outcome.message());
    auto fetched = fetch_url_task(app, "", 0, {});
    got.push_back(text_of(co_await fetched));
  });
  app.run_until_parked();
  EXPECT_EQ(got,
            (std::vector<std::string>{
                text_of(ai::tools::list_dir(p.root(), ".")), "    2\t    let x = 1;\n",
                "src/main.rs", "src/main.rs:2: let x = 1;", "error: “..” is outside the project.",
                "error: The search query is empty.", "error: The URL is empty."}));
  EXPECT_EQ(command.output, "exit code: 0\n--- stdout ---\nhi\n");
  EXPECT_TRUE(command.success);
}

TEST(ToolTasks, DroppingACommandTaskStopsTheCommand) {
  TempProject p;
  App app;
  app.use_manual_clock();
  bool resumed = false;
  auto task = app.spawn([&](App& app) -> Task<> {
    auto ran = run_command_task(app, p.root(), "sleep 120", 600);
    co_await ran;
    resumed = true;
  });
  // Only the ready work is run: run_until_parked would wait for the job, here a sleep of 120
  // seconds.
  app.foreground().run_ready();  // the command's job is on its way
  const auto started = std::chrono::steady_clock::now();
  // Assigning an empty task destroys the waiting coroutine, and that alone has to stop the
  // command.
  task = Task<>();
  app.run_until_parked();  // returns once the job has ended
  EXPECT_FALSE(resumed);
  // Measured in real time, as the app's manual clock doesn't drive a process. 60 seconds is half
  // the sleep, so passing means the command was stopped and didn't just run out.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
}

TEST(ToolTasks, StartAndCallMcpServers) {
  TempProject p;
  using mcp_test::reply;
  // The scripted server offers one tool, echo, and answers a call of it with "pong".
  mcp_test::Json script = mcp_test::handshake_script(mcp_test::Json::array({{{"name", "echo"}}}));
  script["on"]["tools/call"] = {reply({{"content", {{{"type", "text"}, {"text", "pong"}}}}})};
  mcp_test::Fake fake(p.outside(), "fake", script);
  mcp_test::write_text(p.outside() / "mcp.json", mcp_test::servers_file({{"fake", fake.entry()}}));
  App app;
  app.use_manual_clock();
  std::vector<std::string> names;
  std::string answer;
  auto task = app.spawn([&](App& app) -> Task<> {
    auto started = mcp_start_task(app, p.root(), p.outside() / "mcp.json");
    // Starting comes first: the call below passes no configuration path, only the project root and
    // the tool's name.
    std::vector<ai::mcp::McpTool> tools = co_await started;
    for (const auto& tool : tools) names.push_back(tool.model_name);
    auto called = mcp_call_task(app, p.root(), "mcp__fake__echo", mcp_test::Json::object());
    answer = text_of(co_await called);
  });
  app.run_until_parked();
  // The model's name for a tool joins the server's name and the tool's own, "fake" and "echo".
  EXPECT_EQ(names, std::vector<std::string>{"mcp__fake__echo"});
  EXPECT_EQ(answer, "pong");
}
