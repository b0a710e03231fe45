/*
 * Starts scripted fake servers as real processes and checks what the client makes of them: the
 * tools offered, the status rows kept per project, and when a process is started, reused, ended or
 * tried again. A test builds a Project, writes a Fake's script and the global configuration, and
 * only then calls start(). The results are compared both with the returned tools and rows and with
 * the fake's own log, which shows process ids, variables, folders and received messages. Running
 * processes and failure counts carry over between starts of the same project, so the order of
 * steps within a test matters. The last tests check naming and status texts without any process.
 */
#include "ai/mcp/registry.h"

#include <gtest/gtest.h>

#include "ai/mcp/fake.h"
#include "ai/mcp/tools.h"
#include "platform/tool_lookup.h"
#include "support/scoped_env.h"

using namespace mcp_test;
using namespace std::chrono_literals;
namespace mcp = ai::mcp;
using mcp::McpStatus;

namespace {

// Builds one entry of a tools/list answer. Keys in extra are added after the name and would
// replace it if they held one.
Json tool(const std::string& name, Json extra = Json::object()) {
  Json t = {{"name", name}};
  for (auto& [k, v] : extra.items()) t[k] = v;
  return t;
}

// A project folder with a global mcp.json beside it, started with short limits.
struct Project {
  // Declared first because root and global are derived from it during initialization.
  TempDir dir;
  fs::path root = dir / "project";
  fs::path global = dir / "config" / "mcp.json";
  mcp::StartOptions options{.request_limit = 30s, .trust = nullptr};

  Project() { fs::create_directories(root); }
  void configure(const Json& entries) { write_text(global, servers_file(entries)); }
  // Reads the options and the configuration file afresh, so a test can change either between two
  // starts.
  std::vector<mcp::McpTool> start() { return mcp::start_servers(global, root, options); }
  std::vector<std::pair<std::string, McpStatus>> rows() const { return mcp::status_snapshot(root); }
};

// Keeps the order of the tools, which several tests compare.
std::vector<std::string> model_names(const std::vector<mcp::McpTool>& tools) {
  std::vector<std::string> names;
  for (const auto& t : tools) names.push_back(t.model_name);
  return names;
}

}  // namespace

TEST(McpStartup, ListsToolsOfEveryServerInNameOrderAndRecordsReady) {
  Project p;
  Json schema = {
      {"type", "object"}, {"required", {"path"}}, {"properties", {{"path", {{"type", "string"}}}}}};
  // Of the four entries the one without a name is dropped, but the one whose name is an empty
  // string is kept.
  Fake files(
      p.dir.path(), "files",
      handshake_script(Json::array({tool("read", {{"description", "  Reads a file.\n"},
                                                  {"inputSchema", schema},
                                                  {"annotations", {{"readOnlyHint", true}}}}),
                                    tool("write", {{"annotations", {{"readOnlyHint", "true"}}}}),
                                    Json{{"description", "no name, skipped"}}, tool("")})));
  Fake alpha(p.dir.path(), "Alpha", handshake_script(Json::array({tool("one")})));
  Fake empty(p.dir.path(), "empty", handshake_script(Json::array()));
  // The entries are written out of order on purpose: files comes first here, yet Alpha must come
  // first in the results.
  p.configure({{"files", files.entry()}, {"Alpha", alpha.entry()}, {"empty", empty.entry()}});

  auto tools = p.start();
  // The tools of one server stay in the order it listed them; only the servers are sorted. The
  // last name is the bare prefix, from the tool with the empty name.
  EXPECT_EQ(model_names(tools), (std::vector<std::string>{"mcp__Alpha__one", "mcp__files__read",
                                                          "mcp__files__write", "mcp__files__"}));
  ASSERT_EQ(tools.size(), 4u);
  EXPECT_EQ(tools[1].server, "files");
  EXPECT_EQ(tools[1].name, "read");
  EXPECT_EQ(tools[1].description, "Reads a file.");
  EXPECT_EQ(tools[1].input_schema.dump(), schema.dump());  // key order kept
  EXPECT_TRUE(tools[1].read_only);
  EXPECT_FALSE(tools[2].read_only);  // "true" as a string is not the flag
  // A tool without a schema keeps a null one at this stage; none is made up for it.
  EXPECT_TRUE(tools[2].input_schema.is_null());

  auto rows = p.rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], std::make_pair(std::string("Alpha"), McpStatus::ready(1)));
  EXPECT_EQ(rows[1], std::make_pair(std::string("empty"), McpStatus::ready(0)));
  // Counts the tools kept, not the entries sent: four were listed, one had no name.
  EXPECT_EQ(rows[2], std::make_pair(std::string("files"), McpStatus::ready(3)));
}

TEST(McpStartup, FollowsToolPagesWhileTheServerGivesACursor) {
  Project p;
  Json script = handshake_script(Json::array());
  // The number after # picks the answer to the nth request of that method. The first page has no
  // tools and an empty cursor, which still counts as a cursor, so a second page is asked for. The
  // third page's cursor is a number, not a string, and ends the paging.
  script["on"]["tools/list#1"] = {reply({{"nextCursor", ""}})};
  script["on"]["tools/list#2"] = {reply({{"tools", {tool("a")}}, {"nextCursor", "p3"}})};
  script["on"]["tools/list#3"] = {reply({{"tools", {tool("b")}}, {"nextCursor", 5}})};
  Fake paged(p.dir.path(), "paged", script);
  p.configure({{"paged", paged.entry()}});
  EXPECT_EQ(model_names(p.start()), (std::vector<std::string>{"mcp__paged__a", "mcp__paged__b"}));
  std::vector<Json> params;
  for (const Json& m : received(paged.log))
    if (m.value("method", "") == "tools/list") params.push_back(m["params"]);
  // The first request carries no cursor at all; the later ones repeat what the server gave, the
  // empty string included.
  EXPECT_EQ(params, (std::vector<Json>{Json::object(), {{"cursor", ""}}, {{"cursor", "p3"}}}));
}

TEST(McpStartup, EachFaultOfAServerEndsInItsFailureTextAndItsProcessIsEnded) {
  struct Case {
    std::string label;
    Json on;  // the fake's script
    std::string message;
    // Long by default, so that a case expecting a stop or an error answer cannot end in a timeout
    // on a slow machine. Only cases that must time out shorten it.
    std::chrono::milliseconds limit = 30s;
  };
  // Silence gives a timeout text naming the step that got no answer, a process that ends gives the
  // stopped text, and an error answer gives the server's own message. An answer with id 77 belongs
  // to no request, so it is passed over and the wait runs out. An overlong line also counts as
  // stopped.
  const std::vector<Case> cases = {
      // Limits leave a loaded machine time to start the fake, which logs its pid first.
      {"never answers initialize", Json::object(), "The f server didn't answer initialize in time.",
       3s},
      {"dies during the handshake",
       {{"initialize", {Json{{"stderr", 100}}, Json{{"exit", 1}}}}},
       "The f server stopped."},
      {"answers initialize with an unknown id",
       {{"initialize", {R"({"jsonrpc":"2.0","id":77,"result":{}})"}}},
       "The f server didn't answer initialize in time.",
       3s},
      {"never answers tools/list",
       {{"initialize", {reply(Json::object())}}},
       "The f server didn't answer tools/list in time.",
       4s},
      {"fails the tool list",
       {{"initialize", {reply(Json::object())}},
        {"tools/list", {R"({"jsonrpc":"2.0","id":{{id}},"error":{"message":"No tools today."}})"}}},
       "No tools today."},
      {"writes a line past the bound",
       {{"initialize", {Json{{"big", mcp::kMaxLineBytes + 10}}}}},
       "The f server stopped."},
  };
  // A new project for each case, so no failure count or wait from the case before can hold back
  // the start.
  for (const Case& c : cases) {
    Project p;
    Fake f(p.dir.path(), "f", Json{{"on", c.on}});
    p.configure({{"f", f.entry()}});
    p.options.request_limit = c.limit;
    EXPECT_TRUE(p.start().empty()) << c.label;
    auto rows = p.rows();
    ASSERT_EQ(rows.size(), 1u) << c.label;
    EXPECT_EQ(rows[0].second.state, McpStatus::State::Failed) << c.label;
    EXPECT_EQ(rows[0].second.message, c.message) << c.label;
    auto pids = started_pids(f.log);
    // Exactly one start: a failed handshake is not repeated within the same call.
    ASSERT_EQ(pids.size(), 1u) << c.label;
    EXPECT_TRUE(gone(pids[0])) << c.label << ": the server still runs";
  }
}

TEST(McpStartup, AServerThatFailedIsNotWaitedOnAgainInItsRun) {
  Project p;
  Fake hang(p.dir.path(), "hang", Json{{"on", Json::object()}});  // never answers initialize
  Fake ok(p.dir.path(), "ok", handshake_script(Json::array({tool("t")})));
  p.configure({{"hang", hang.entry()}, {"ok", ok.entry()}});
  p.options.request_limit = 3s;  // time for a loaded machine to start the fake
  // All four starts below share this one run number. A new number would let the failed server be
  // tried again, since the wait after a first failure is zero.
  p.options.run = mcp::next_run();

  // The run's first step waits out the handshake once; its tool calls and later steps
  // get the working server's tools without starting the failed one again.
  for (int call = 0; call < 4; ++call) {
    EXPECT_EQ(model_names(p.start()), std::vector<std::string>{"mcp__ok__t"}) << call;
    ASSERT_EQ(started_pids(hang.log).size(), 1u) << call;
    auto rows = p.rows();
    ASSERT_EQ(rows.size(), 2u);
    // The settings screen keeps the failure's sentence meanwhile.
    EXPECT_EQ(rows[0].second,
              McpStatus::failed("The hang server didn't answer initialize in time."))
        << call;
  }
  // The working server was reused by all four calls, untouched by its neighbour's failure.
  EXPECT_EQ(started_pids(ok.log).size(), 1u);
  EXPECT_TRUE(gone(started_pids(hang.log)[0]));
}

TEST(McpStartup, RepeatedFailuresWaitLongerBeforeTheNextTry) {
  // The first failure costs no wait, the second 60 s, and each further one doubles it: 120, 240,
  // 480, 960. The seventh would give 1920 s and is held at 1800, as are all later ones up to the
  // 40 tried here.
  const std::pair<uint32_t, std::chrono::seconds> schedule[] = {
      {1, 0s}, {2, 60s}, {3, 120s}, {4, 240s}, {5, 480s}, {6, 960s}, {7, 1800s}, {40, 1800s},
  };
  for (auto [count, delay] : schedule) EXPECT_EQ(mcp::retry_delay(count), delay) << count;

  Project p;
  Fake dies(p.dir.path(), "dies", Json{{"on", {{"initialize", {Json{{"exit", 1}}}}}}});
  p.configure({{"dies", dies.entry()}});
  // The clock moves only when the test moves it, so waits of minutes are checked without sleeping.
  // The lambda holds it by reference, so later changes are seen.
  mcp::StartClock::time_point now{};
  p.options.now = [&] { return now; };
  // Each new run asks; the start-up runs only once the delay since the last failure passed.
  auto run = [&](std::chrono::seconds later) {
    now += later;
    p.options.run = mcp::next_run();
    p.start();
    return started_pids(dies.log).size();
  };
  EXPECT_EQ(run(0s), 1u);
  EXPECT_EQ(run(0s), 2u);  // one failure: the next run tries again
  // Two failures stand, so the wait is 60 s: at 59 nothing starts, and one second more gives the
  // third start. The wait is measured from the last failure, so asking too early doesn't prolong
  // it. The same holds for 119 + 1 s after the third.
  EXPECT_EQ(run(59s), 2u);
  EXPECT_EQ(run(1s), 3u);
  EXPECT_EQ(run(119s), 3u);
  EXPECT_EQ(run(1s), 4u);
  EXPECT_EQ(p.rows()[0].second, McpStatus::failed("The dies server stopped.", "", "exit code 1"));
  // A changed configuration is a new server: it is tried at once.
  p.configure({{"dies", dies.entry({{"MODE", "fixed"}})}});
  // No time has passed since the fourth failure, whose wait would be 240 s, so only the changed
  // variable can explain this start.
  EXPECT_EQ(run(0s), 5u);
}

// A server that keeps failing says how it ended and when it is tried again by itself;
// a retry forgets the wait and tries it at the next start-up.
TEST(McpStartup, AFailedServerSaysHowItEndedAndWhenItIsTriedAgainUnlessRetried) {
  Project p;
  // The error output ends in a line of blanks, so the detail shown must come from the last line
  // that has text, not simply from the last line.
  Json script =
      Json{{"on",
            {{"initialize",
              {Json{{"stderr", "starting up\ncrashy: boom, exiting\n  \n"}}, Json{{"exit", 3}}}}}}};
  Fake crashy(p.dir.path(), "crashy", script);
  p.configure({{"crashy", crashy.entry()}});
  mcp::StartClock::time_point now{};
  p.options.now = [&] { return now; };
  auto run = [&] {
    p.options.run = mcp::next_run();
    p.start();
  };
  run();
  // After one failure the wait is zero, so there is no time to name.
  EXPECT_EQ(mcp::next_try(p.root, "crashy"), std::nullopt);  // the next run tries it
  // Moves the clock by exactly the wait due after each failure. The first run plus six rounds make
  // the seven starts expected below.
  for (uint32_t failed = 1; failed < 7; ++failed) {
    now += mcp::retry_delay(failed);
    run();
  }
  ASSERT_EQ(started_pids(crashy.log).size(), 7u);
  auto rows = p.rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].second.message, "The crashy server stopped.");
  EXPECT_EQ(mcp::failure_detail(rows[0].second), "exit code 3: \u201ccrashy: boom, exiting\u201d");
  // Seven failures reach the longest wait, 1800 s or 30 minutes, counted from the clock's present
  // value.
  EXPECT_EQ(mcp::next_try(p.root, "crashy"), now + std::chrono::minutes(30));
  now += std::chrono::minutes(29);
  // 29 of the 30 minutes have passed, so even a new run leaves the server alone.
  run();
  EXPECT_EQ(started_pids(crashy.log).size(), 7u);

  // Clears the failure at once: the row goes back to starting and no next time is named, before
  // any process runs. The run below then starts it with the clock unmoved, one minute short of the
  // wait.
  mcp::retry_now(p.root, "crashy");
  EXPECT_EQ(p.rows()[0].second, McpStatus::starting());
  EXPECT_EQ(mcp::next_try(p.root, "crashy"), std::nullopt);
  run();
  EXPECT_EQ(started_pids(crashy.log).size(), 8u);
  // A server that was killed, not ended by itself, names no end.
  EXPECT_EQ(mcp::failure_detail(McpStatus::failed("The f server didn't answer.")), "");
}

TEST(McpStartup, KeepsTheTailOfAFloodedErrorStreamAndStillStarts) {
  Project p;
  Json script = handshake_script(Json::array({tool("t")}));
  // 20 << 20 is 20 MiB, far more than a pipe holds. If the client did not keep draining the error
  // stream, the fake would block on writing and never reach the handshake.
  script["start"] = Json::array({Json{{"stderr", 20 << 20}}});
  // The process ends without answering, so the pending call has to fail with the stopped text
  // rather than wait out its limit.
  script["on"]["tools/call"] = {Json{{"stderr", 10}}, Json{{"exit", 3}}};
  Fake noisy(p.dir.path(), "noisy", script);
  p.configure({{"noisy", noisy.entry()}});
  ASSERT_EQ(p.start().size(), 1u);
  auto call = mcp::call_tool(p.root, "mcp__noisy__t", Json::object());
  ASSERT_FALSE(call.ok());
  EXPECT_EQ(call.message(), "The noisy server stopped.");

  // The restart dies in its handshake; its failure keeps the bounded tail.
  script["on"]["initialize"] = Json::array({Json{{"exit", 1}}});
  // Only a process started after this reads the new script. The old one has exited, so the next
  // start launches a new one, which floods the stream again and then dies on initialize.
  write_text(noisy.script, script.dump());
  p.start();
  auto rows = p.rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].second.message, "The noisy server stopped.");
  // What is kept is bounded to 8192 bytes, however much was written.
  EXPECT_EQ(rows[0].second.stderr_tail, std::string(8192, 'e'));
}

TEST(McpStartup, ProgramLookupFailures) {
  TempDir scratch;
  // The folder must exist, so that the last case gets past the lookup and fails on running it
  // instead.
  fs::create_directories(scratch / "a-folder");
  struct Case {
    std::string command;
    std::string message;
  };
  // A bare name and a full path give the same sentence when nothing is there. The command with a
  // leading space must fail too: it is looked up as written, not trimmed. The folder is found but
  // can't be executed, hence the system's own error text.
  const std::vector<Case> cases = {
      {"no-such-mcp-server-here", "Couldn't find “no-such-mcp-server-here”. Is it installed?"},
      {(scratch / "missing" / "server").string(),
       "Couldn't find “" + (scratch / "missing" / "server").string() + "”. Is it installed?"},
      {" " + fake_program(), "Couldn't find “ " + fake_program() + "”. Is it installed?"},
      {(scratch / "a-folder").string(), "Couldn't start it: Permission denied"},
  };
  for (const Case& c : cases) {
    Project p;
    p.configure({{"s", {{"command", c.command}}}});
    EXPECT_TRUE(p.start().empty());
    auto rows = p.rows();
    ASSERT_EQ(rows.size(), 1u) << c.command;
    // Compares the whole status, so a program that never ran must not show error output or an exit
    // code either.
    EXPECT_EQ(rows[0].second, McpStatus::failed(c.message)) << c.command;
  }
}

TEST(McpStartup, ReusesServersAndRestartsOnlyTheOneWhoseConfigurationChanged) {
  Project p;
  Json script = handshake_script(Json::array({tool("t")}));
  // The fake logs these variables in this order at each start, which the index checks at the end
  // depend on.
  script["log_env"] = {"MODE", "PATH"};
  Fake a(p.dir.path(), "a", script);
  Fake b(p.dir.path(), "b", script);
  p.configure({{"a", a.entry({{"MODE", "one"}, {"PATH", "/nowhere"}})}, {"b", b.entry()}});

  auto first = p.start();
  auto second = p.start();
  EXPECT_EQ(model_names(first), model_names(second));
  ASSERT_EQ(started_pids(a.log).size(), 1u);
  ASSERT_EQ(started_pids(b.log).size(), 1u);
  pid_t old_a = started_pids(a.log)[0];

  // Only the value of MODE differs; the command, its arguments and the other server stay the same.
  // A changed variable alone must be enough for a restart, since a running process can't take it
  // over.
  p.configure({{"a", a.entry({{"MODE", "two"}, {"PATH", "/nowhere"}})}, {"b", b.entry()}});
  EXPECT_EQ(p.start().size(), 2u);
  auto pids_a = started_pids(a.log);
  ASSERT_EQ(pids_a.size(), 2u);
  EXPECT_TRUE(gone(old_a));
  EXPECT_EQ(started_pids(b.log).size(), 1u);
  EXPECT_FALSE(gone(started_pids(b.log)[0]));

  std::vector<std::string> env;
  for (const std::string& line : read_lines(a.log))
    if (line.rfind("env ", 0) == 0) env.push_back(line);
  // Two starts with two variables each: entries 0 and 1 are from the first process, 2 and 3 from
  // the one started with the new value.
  ASSERT_EQ(env.size(), 4u);
  EXPECT_EQ(env[2], "env MODE=two");
  // The widened search path replaces a PATH from the configuration.
  EXPECT_EQ(env[3], "env PATH=" + platform::extended_path_env());
}

// A server is handed what says who and where the user is, and its entry's variables;
// the keys and tokens the editor was started with stay with the editor.
TEST(McpStartup, AServerSeesTheUsersBasicEnvironmentAndItsEntryAndNothingElse) {
  test_support::ScopedEnv env;
  env.set("OPENROUTER_API_KEY", "sk-or-secret")
      .set("GITHUB_TOKEN", "ghp-secret")
      .set("NODE_OPTIONS", "--require /ours.js")
      .set("XDG_SESSION_TYPE", "x11")
      .set("XDG_CACHE_HOME", "/tmp/cache-here")
      .set("LC_ALL", "C.UTF-8")
      .set("LANG", "en_GB.UTF-8");
  Project p;
  Json script = handshake_script(Json::array({tool("t")}));
  // One list drives both what the fake logs and what is expected, so the two come out in the same
  // order. "(unset)" is what the fake writes for a variable it was not given; XDG_CACHE_HOME
  // passes while XDG_SESSION_TYPE does not, so the shared prefix alone decides nothing.
  const std::vector<std::pair<std::string, std::string>> seen = {
      {"OPENROUTER_API_KEY", "(unset)"},
      {"GITHUB_TOKEN", "(unset)"},
      {"XDG_SESSION_TYPE", "(unset)"},
      {"XDG_CACHE_HOME", "/tmp/cache-here"},
      {"LC_ALL", "C.UTF-8"},
      {"LANG", "en_GB.UTF-8"},
      {"HOME", std::getenv("HOME")},
      {"GIVEN", "by the entry"},
      {"NODE_OPTIONS", "--max-old-space-size=64"},  // the entry's value wins
  };
  for (const auto& [name, value] : seen) script["log_env"].push_back(name);
  Fake f(p.dir.path(), "f", script);
  p.configure(
      {{"f", f.entry({{"GIVEN", "by the entry"}, {"NODE_OPTIONS", "--max-old-space-size=64"}})}});
  ASSERT_EQ(p.start().size(), 1u);
  std::vector<std::string> logged, expected;
  for (const std::string& line : read_lines(f.log))
    if (line.rfind("env ", 0) == 0) logged.push_back(line);
  for (const auto& [name, value] : seen) expected.push_back("env " + name + "=" + value);
  EXPECT_EQ(logged, expected);
}

TEST(McpStartup, AServerThatExitedIsStartedAgainAtTheNextCall) {
  Project p;
  Json script = handshake_script(Json::array({tool("t")}));
  // The fake exits without answering the call, so the call fails although the exit code is 0.
  script["on"]["tools/call"] = Json::array({Json{{"exit", 0}}});
  Fake s(p.dir.path(), "s", script);
  p.configure({{"s", s.entry()}});
  ASSERT_EQ(p.start().size(), 1u);
  EXPECT_FALSE(mcp::call_tool(p.root, "mcp__s__t", Json::object()).ok());
  // The status keeps its last state until the next call prunes the server.
  EXPECT_EQ(p.rows()[0].second, McpStatus::ready(1));
  script["on"]["tools/call"] = {reply({{"content", {{{"type", "text"}, {"text", "back"}}}}})};
  // Must be written before the next start, as the new process reads its script from this file.
  write_text(s.script, script.dump());
  // The start notices the dead process, drops it and launches another, although the configuration
  // is the same.
  ASSERT_EQ(p.start().size(), 1u);
  EXPECT_EQ(started_pids(s.log).size(), 2u);
  EXPECT_TRUE(gone(started_pids(s.log)[0]));
  auto call = mcp::call_tool(p.root, "mcp__s__t", Json::object());
  ASSERT_TRUE(call.ok()) << call.message();
  EXPECT_EQ(*call, "back");
  EXPECT_EQ(p.rows()[0].second, McpStatus::ready(1));
}

// Gives one folder for each logged start, in order. The prefix "cwd " is four characters long, and
// cutting it leaves the path.
std::vector<std::string> logged_cwds(const fs::path& log) {
  std::vector<std::string> cwds;
  for (const std::string& line : read_lines(log))
    if (line.rfind("cwd ", 0) == 0) cwds.push_back(line.substr(4));
  return cwds;
}

// Each project runs its own processes. The user's own entry starts in a private folder
// of the settings, never in a project, whose copy of the program it names would run in
// its place; a project's trusted entry starts in its project.
TEST(McpStartup, UserEntriesStartInTheirOwnFolderAndProjectEntriesInTheirProject) {
  TempDir settings;
  test_support::ScopedEnv env;
  // Must be set before the servers start, because the private folder lies below the settings
  // folder named here.
  env.set("XDG_CONFIG_HOME", settings.path().string());
  Project one, two;
  // Both projects name this same fake, so its single log gathers the starts of both and shows that
  // they don't share a process.
  Fake shared(one.dir.path(), "shared", handshake_script(Json::array({tool("t")})));
  Fake own(one.dir.path(), "own", handshake_script(Json::array({tool("u")})));
  one.configure({{"shared", shared.entry()}});
  two.configure({{"shared", shared.entry()}});
  write_text(two.root / ".mcp.json", servers_file({{"own", own.entry()}}));
  struct Yes : mcp::TrustPrompt {
    bool ask(const fs::path&, const std::vector<mcp::ServerLaunch>&) override { return true; }
  };
  // Only the second project has an entry of its own to approve; the first starts the user's entry
  // with no trust book at all.
  two.options.trust = std::make_shared<mcp::TrustBook>(std::make_shared<Yes>(), std::nullopt);
  one.start();
  two.start();
  const fs::path folder = settings / "orvane-ide" / "mcp-servers";
  EXPECT_EQ(mcp::user_server_folder(), folder);
  // Two starts from two projects, yet the same folder twice: where a user's entry runs does not
  // depend on the project.
  EXPECT_EQ(logged_cwds(shared.log), (std::vector<std::string>{folder.string(), folder.string()}));
  // Only the owner may read, write or enter the folder, so other users of the machine can't place
  // files where the servers start.
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(logged_cwds(own.log), std::vector<std::string>{two.root.string()});
  EXPECT_EQ(started_pids(shared.log).size(), 2u);
  EXPECT_EQ(one.rows().size(), 1u);
  EXPECT_EQ(two.rows().size(), 2u);
}

TEST(McpStartup, PruningFollowsRenamesRemovalsAndProblems) {
  Project p;
  Fake s(p.dir.path(), "old", handshake_script(Json::array({tool("t")})));
  // The URL entry starts nothing but still gets a failed row, so the user sees why it offers no
  // tools.
  p.configure({{"old", s.entry()}, {"remote", {{"url", "https://example.invalid/mcp"}}}});
  p.start();
  EXPECT_EQ(p.rows(),
            (std::vector<std::pair<std::string, McpStatus>>{
                {"old", McpStatus::ready(1)},
                {"remote", McpStatus::failed("remote (URL) servers aren't supported yet; use one "
                                             "that runs as a command")}}));
  pid_t old_pid = started_pids(s.log).at(0);

  // The command is the same and only the key differs. A rename still counts as one server removed
  // and another added, so the old process ends, a second one starts, and the problem row of the
  // dropped entry goes too.
  p.configure({{"new", s.entry()}});
  EXPECT_EQ(model_names(p.start()), std::vector<std::string>{"mcp__new__t"});
  EXPECT_TRUE(gone(old_pid));
  EXPECT_EQ(p.rows(),
            (std::vector<std::pair<std::string, McpStatus>>{{"new", McpStatus::ready(1)}}));

  // With no entries left the processes must end as well, not just their rows. Index 1 is the
  // process started after the rename.
  p.configure(Json::object());
  EXPECT_TRUE(p.start().empty());
  EXPECT_TRUE(p.rows().empty());
  EXPECT_TRUE(gone(started_pids(s.log).at(1)));
}

TEST(McpStartup, ToolsWhoseNamesSanitizeAlikeStayApartAndCallable) {
  Project p;
  // Both servers list a tool x, which clashes once their names are sanitized to a_b. The second
  // tool differs by name and doesn't clash. Each server answers with its own label, so a misrouted
  // call shows.
  auto answering = [](const std::string& who) {
    Json script = handshake_script(Json::array({tool("x"), tool("only-" + who)}));
    script["on"]["tools/call"] = {reply({{"content", {{{"type", "text"}, {"text", who}}}}})};
    return script;
  };
  Fake dotted(p.dir.path(), "a.b", answering("dotted"));
  Fake plain(p.dir.path(), "a_b", answering("plain"));
  p.configure({{"a.b", dotted.entry()}, {"a_b", plain.entry()}});
  auto tools = p.start();
  ASSERT_EQ(tools.size(), 4u);
  std::vector<std::string> listed = model_names(tools);
  std::set<std::string> names(listed.begin(), listed.end());
  EXPECT_EQ(names.size(), 4u);
  // The server a.b sorts before a_b, as '.' comes before '_', so its second tool is at index 1.
  EXPECT_EQ(tools[1].model_name, "mcp__a_b__only-dotted");  // names that do not collide stay
  for (const mcp::McpTool& t : tools) {
    // Whatever is added to tell clashing names apart must still fit in the 64 characters.
    EXPECT_LE(t.model_name.size(), 64u);
    auto call = mcp::call_tool(p.root, t.model_name, Json::object());
    ASSERT_TRUE(call.ok()) << t.model_name << ": " << call.message();
    EXPECT_EQ(*call, t.server == "a.b" ? "dotted" : "plain") << t.model_name;
  }
  // The same names come out again: a name the model saw keeps meaning the same tool.
  EXPECT_EQ(model_names(p.start()), model_names(tools));
}

TEST(McpStartup, UniqueNamesDependOnlyOnServerAndTool) {
  // Works on bare tools with a null server, since naming needs no running process. The result is
  // keyed by server and tool, so it can be compared across lists of different length and order.
  auto make = [](std::vector<std::pair<std::string, std::string>> pairs) {
    std::vector<mcp::ProjectTool> tools;
    for (auto& [server, name] : pairs)
      tools.push_back({{server, name, mcp::model_name(server, name), "", Json(), false}, nullptr});
    mcp::make_model_names_unique(tools);
    std::map<std::string, std::string> by_tool;
    for (auto& t : tools) by_tool[t.tool.server + "/" + t.tool.name] = t.tool.model_name;
    return by_tool;
  };
  // All three servers sanitize to a_b. Leaving out the first one moves the others up, yet their
  // names must not change, so a name can't be a mere counter over the clashing tools.
  auto three = make({{"a.b", "x"}, {"a_b", "x"}, {"a b", "x"}});
  auto two = make({{"a_b", "x"}, {"a b", "x"}});
  EXPECT_EQ(three.size(), 3u);
  EXPECT_EQ(three["a_b/x"], two["a_b/x"]);
  EXPECT_EQ(three["a b/x"], two["a b/x"]);
  EXPECT_NE(three["a_b/x"], three["a b/x"]);
  // One server listing a tool twice offers it once.
  std::vector<mcp::ProjectTool> twice = {{{"s", "t", "mcp__s__t", "", Json(), false}, nullptr},
                                         {{"s", "t", "mcp__s__t", "", Json(), false}, nullptr}};
  // The same server and tool twice is a duplicate, not a clash: one is dropped and the other keeps
  // its plain name.
  mcp::make_model_names_unique(twice);
  ASSERT_EQ(twice.size(), 1u);
  EXPECT_EQ(twice[0].tool.model_name, "mcp__s__t");
}

TEST(McpNames, SanitizingAndCutting) {
  struct Case {
    std::string server, tool, expected;
  };
  // Each character outside letters, digits, '-' and '_' becomes one underscore, counted by
  // character and not by byte: ü and ß give two, though each takes two bytes in UTF-8. The last
  // case shows the cut at 64: "mcp__s__" takes 8, which leaves 56 of the 80 letters.
  const std::vector<Case> cases = {
      {"my server", "read.file", "mcp__my_server__read_file"},
      {"Grüße", "ok-1_x", "mcp__Gr__e__ok-1_x"},
      {"日本", "t", "mcp______t"},
      {"s", std::string(80, 'a'), "mcp__s__" + std::string(56, 'a')},
  };
  for (const Case& c : cases) EXPECT_EQ(mcp::model_name(c.server, c.tool), c.expected) << c.server;
}

TEST(McpStatusText, ShowsEachState) {
  EXPECT_EQ(mcp::status_text(McpStatus::starting()), "Starting…");
  // Only a count of one takes the singular, so zero reads "0 tools".
  EXPECT_EQ(mcp::status_text(McpStatus::ready(0)), "0 tools");
  EXPECT_EQ(mcp::status_text(McpStatus::ready(1)), "1 tool");
  EXPECT_EQ(mcp::status_text(McpStatus::ready(12)), "12 tools");
  // A failure has no wording of its own here; its message is shown as it is.
  EXPECT_EQ(mcp::status_text(McpStatus::failed("has no command")), "has no command");
}
