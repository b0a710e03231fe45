// The client against real MCP servers from the npm registry, installed once into a
// cache folder outside the repository. Skipped when npm or the registry is unreachable.
#include <gtest/gtest.h>

#include <map>

#include "ai/mcp/fake.h"
#include "ai/mcp/registry.h"
#include "ai/mcp/tools.h"
#include "platform/process.h"
#include "support/npm_install.h"
#include "support/scoped_env.h"

using namespace mcp_test;
using namespace std::chrono_literals;
namespace mcp = ai::mcp;

namespace {

// Both the install and the lookup of the programs go through this one path, so the tests run what
// was installed here.
fs::path install_dir() {
  return test_support::npm_cache_dir("npm");
}

// The install happens once for the whole suite and its outcome is kept in a static, which SetUp
// consults before each test. A test body therefore runs only when both servers are in place.
class McpNpmServers : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // An empty optional means the servers are ready; a value is the reason they are not. The
    // pointer is null until this runs, so nothing may read it earlier.
    skip_reason_ = new std::optional<std::string>(
        test_support::npm_install_once(install_dir(),
                                       {"@modelcontextprotocol/server-everything@2026.8.31",
                                        "@modelcontextprotocol/server-filesystem@2026.8.31"},
                                       {"mcp-server-everything", "mcp-server-filesystem"}));
  }
  void SetUp() override {
    // Skipping here, not in the suite's set-up, keeps the test body from running. The first star
    // follows the pointer, the second takes the text out of the optional.
    if (*skip_reason_) GTEST_SKIP() << "MCP servers from npm unavailable: " << **skip_reason_;
  }
  static fs::path bin(const std::string& name) {
    return test_support::npm_bin_dir(install_dir()) / name;
  }
  // Matches the server's own tool name, not the prefixed model_name. The result points into the
  // caller's vector, so it holds only while that vector lives unchanged; null means not listed.
  const mcp::McpTool* find(const std::vector<mcp::McpTool>& tools, const std::string& name) {
    for (const auto& t : tools)
      if (t.name == name) return &t;
    return nullptr;
  }

  // Must stay ahead of root and global, which are built from it as members initialize in order of
  // declaration.
  TempDir dir;
  fs::path root = dir / "project";
  fs::path global = dir / "config" / "mcp.json";
  // No trust book is needed for entries of the global file; the test with a project's own
  // .mcp.json sets one.
  mcp::StartOptions options{.request_limit = mcp::kHandshakeLimit, .trust = nullptr};
  static std::optional<std::string>* skip_reason_;
};
std::optional<std::string>* McpNpmServers::skip_reason_ = nullptr;

}  // namespace

TEST_F(McpNpmServers, EverythingServerListsAndCallsItsTools) {
  fs::create_directories(root);
  write_text(global,
             servers_file({{"everything", {{"command", bin("mcp-server-everything").string()}}}}));
  auto tools = mcp::start_servers(global, root, options);
  auto rows = mcp::status_snapshot(root);
  ASSERT_EQ(rows.size(), 1u);
  // Stops before the tools are looked at when the start failed, and prints the server's own last
  // words, since the cause lies in a foreign program.
  ASSERT_EQ(rows[0].second.state, mcp::McpStatus::State::Ready) << rows[0].second.message << "\n"
                                                                << rows[0].second.stderr_tail;
  EXPECT_EQ(rows[0].second.tools, tools.size());
  EXPECT_EQ(mcp::status_text(rows[0].second), std::to_string(tools.size()) + " tools");

  const mcp::McpTool* echo = find(tools, "echo");
  ASSERT_NE(echo, nullptr);
  EXPECT_EQ(echo->model_name, "mcp__everything__echo");
  EXPECT_TRUE(echo->read_only);
  Json definition = mcp::tool_definition(*echo);
  EXPECT_EQ(definition["function"]["parameters"], echo->input_schema);
  EXPECT_TRUE(definition["function"]["parameters"]["properties"].contains("message"));

  // Calls go by the prefixed model name, while the arguments are passed in the server's own terms.
  auto echoed = mcp::call_tool(root, "mcp__everything__echo", {{"message", "hello from orvane"}});
  ASSERT_TRUE(echoed.ok()) << echoed.message();
  EXPECT_EQ(*echoed, "Echo: hello from orvane");

  // The tool is accepted under either name; the call below uses the model_name that was found, so
  // it works with both.
  const mcp::McpTool* add = find(tools, "add") ? find(tools, "add") : find(tools, "get-sum");
  ASSERT_NE(add, nullptr);
  auto sum = mcp::call_tool(root, add->model_name, {{"a", 2}, {"b", 40}});
  ASSERT_TRUE(sum.ok()) << sum.message();
  // The answer may be a whole sentence, so only the sum is looked for: 2 + 40 gives 42.
  EXPECT_NE(sum->find("42"), std::string::npos) << *sum;

  // The next turn reuses the running server.
  auto again = mcp::start_servers(global, root, options);
  EXPECT_EQ(again.size(), tools.size());
  EXPECT_EQ(mcp::status_snapshot(root), rows);
}

TEST_F(McpNpmServers, FilesystemServerReadsInsideItsFolderAndRefusesOutside) {
  fs::create_directories(root);
  write_text(root / "notes.txt", "first line\nsecond line\n");
  // Lies in the parent of root, so it is outside the one folder the server is given as its
  // argument.
  write_text(dir / "secret.txt", "keep out");
  // This entry comes from the project itself, so unlike the global entries above it has to pass
  // the trust prompt before it may start.
  write_text(root / ".mcp.json", servers_file({{"fs",
                                                {{"command", bin("mcp-server-filesystem").string()},
                                                 {"args", {root.string()}}}}}));
  struct Yes : mcp::TrustPrompt {
    bool ask(const fs::path&, const std::vector<mcp::ServerLaunch>&) override { return true; }
  };
  options.trust = std::make_shared<mcp::TrustBook>(std::make_shared<Yes>(), std::nullopt);
  // With no global file, the single row expected below can only be the project's entry.
  auto tools = mcp::start_servers(std::nullopt, root, options);
  auto rows = mcp::status_snapshot(root);
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].second.state, mcp::McpStatus::State::Ready) << rows[0].second.message << "\n"
                                                                << rows[0].second.stderr_tail;

  const mcp::McpTool* read =
      find(tools, "read_text_file") ? find(tools, "read_text_file") : find(tools, "read_file");
  ASSERT_NE(read, nullptr);
  auto inside = mcp::call_tool(root, read->model_name, {{"path", (root / "notes.txt").string()}});
  ASSERT_TRUE(inside.ok()) << inside.message();
  EXPECT_NE(inside->find("second line"), std::string::npos) << *inside;

  auto outside = mcp::call_tool(root, read->model_name, {{"path", (dir / "secret.txt").string()}});
  ASSERT_FALSE(outside.ok()) << *outside;
  // A refusal must not carry the file's content in its error text either.
  EXPECT_EQ(outside.message().find("keep out"), std::string::npos);
}

// The server reports its own environment: nothing in it but the user's basic variables,
// the search path and what the entry gives, so a key in the editor's environment never
// reaches a server (nor, through its answers, the model).
TEST_F(McpNpmServers, EverythingServersEnvironmentHoldsOnlyWhatTheUserGaveIt) {
  test_support::ScopedEnv env;
  // Set before the start, because a process gets its environment when it is launched. Both values
  // share a word, so one search at the end covers them.
  env.set("OPENROUTER_API_KEY", "sk-or-v1-secret").set("AWS_SECRET_ACCESS_KEY", "aws-secret");
  fs::create_directories(root);
  Json entry = {{"command", bin("mcp-server-everything").string()},
                {"env", {{"GIVEN_BY_ENTRY", "yes"}}}};
  write_text(global, servers_file({{"everything", entry}}));
  auto tools = mcp::start_servers(global, root, options);
  const mcp::McpTool* get_env =
      find(tools, "get-env") ? find(tools, "get-env") : find(tools, "printEnv");
  ASSERT_NE(get_env, nullptr) << "the server lists no tool that shows its environment";
  auto shown = mcp::call_tool(root, get_env->model_name, Json::object());
  ASSERT_TRUE(shown.ok()) << shown.message();
  const size_t open = shown->find('{');
  ASSERT_NE(open, std::string::npos) << *shown;
  // Cuts from the first opening brace to the last closing one, both included, in case the server
  // puts text around the object. In "x{}" they stand at 1 and 2, so the length is 2 + 1 - 1 = 2.
  Json variables = Json::parse(shown->substr(open, shown->rfind('}') + 1 - open));
  ASSERT_TRUE(variables.is_object()) << *shown;
  std::map<std::string, std::string> ours;
  for (const auto& [name, value] : platform::basic_environment()) ours[name] = value;
  for (const auto& [name, value] : variables.items()) {
    // Only names are compared. PATH is allowed by itself because servers get a widened search path
    // rather than the editor's value.
    const bool given = name == "GIVEN_BY_ENTRY" || name == "PATH" || ours.count(name) > 0;
    EXPECT_TRUE(given) << name << " reached the server";
  }
  // The default makes a missing variable fail the comparison instead of throwing.
  EXPECT_EQ(variables.value("GIVEN_BY_ENTRY", ""), "yes");
  EXPECT_EQ(shown->find("secret"), std::string::npos) << *shown;
}
