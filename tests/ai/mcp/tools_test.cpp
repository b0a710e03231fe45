/*
 * Checks the way from a started server's tools to the text a model gets back. A tool definition
 * carries the model-facing name, while a call has to be translated back to the server's own name
 * and sent to the server started for that project. The reply is then flattened into one string or
 * one error message. The tests of flattening and budget feed JSON straight to result_text; the
 * call tests run a scripted fake server, which start_servers must have launched before call_tool
 * can find its tools.
 */
#include "ai/mcp/tools.h"

#include <gtest/gtest.h>

#include "ai/mcp/fake.h"
#include "ai/mcp/registry.h"

using namespace mcp_test;
using namespace std::chrono_literals;
namespace mcp = ai::mcp;

TEST(McpToolResult, FlattensContentByKind) {
  struct Case {
    std::string label;
    std::string result;  // JSON
    std::optional<std::string> text;
    std::string error;
  };
  // Parts are joined by a newline and a missing text counts as empty, so the second case gives
  // "\nb". Structured content stands in when the parts yield no text. isError has to be a boolean:
  // the string "true" leaves the result a success.
  const std::vector<Case> cases = {
      {"text then image",
       R"({"content":[{"type":"text","text":"hello"},{"type":"image","data":"AA=="}]})",
       "hello\n[an image, which can't be shown here]", ""},
      {"text without text still counts",
       R"({"content":[{"type":"text"},{"type":"text","text":"b"}]})", "\nb", ""},
      {"resource with text",
       R"({"content":[{"type":"resource","resource":{"uri":"u","text":"T"}}]})", "T", ""},
      {"resource with only a uri",
       R"({"content":[{"type":"resource","resource":{"uri":"file:///a"}}]})",
       "[resource file:///a]", ""},
      {"link without a name", R"({"content":[{"type":"resource_link","uri":"file:///b"}]})",
       "[link](file:///b)", ""},
      {"audio only with structured content",
       R"({"content":[{"type":"audio"}],"structuredContent":{"z":1,"a":[true]}})",
       R"({"z":1,"a":[true]})", ""},
      {"empty content and structured text", R"({"content":[],"structuredContent":"s"})", "\"s\"",
       ""},
      {"nothing at all", R"({"content":[]})", "", ""},
      {"not an object", R"([1])", "", ""},
      {"type that is not a string", R"({"content":[{"type":5,"text":"x"}]})", "", ""},
      {"error without text", R"({"content":[],"isError":true})", std::nullopt, "The tool failed."},
      {"error with text", R"({"content":[{"type":"text","text":"no such file"}],"isError":true})",
       std::nullopt, "no such file"},
      {"isError as a string", R"({"content":[{"type":"text","text":"fine"}],"isError":"true"})",
       "fine", ""},
  };
  for (const Case& c : cases) {
    auto got = mcp::result_text(Json::parse(c.result));
    if (c.text) {
      ASSERT_TRUE(got.ok()) << c.label << ": " << got.message();
      EXPECT_EQ(*got, *c.text) << c.label;
    } else {
      ASSERT_FALSE(got.ok()) << c.label;
      EXPECT_EQ(got.message(), c.error) << c.label;
    }
  }
}

TEST(McpToolResult, LongTextsKeepTheirEndsWithinTheBudget) {
  // 5 + 99992 + 3 makes exactly 100000 bytes, so the count in the marker is 100000 minus the
  // budget.
  std::string long_text = "START" + std::string(100000 - 8, 'm') + "END";
  Json result = {{"content", {{{"type", "text"}, {"text", long_text}}}}};
  auto got = mcp::result_text(result);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->rfind("START", 0), 0u);
  EXPECT_EQ(got->substr(got->size() - 3), "END");
  EXPECT_NE(got->find("\n… " + std::to_string(100000 - mcp::kResultBudget) + " bytes omitted …\n"),
            std::string::npos);
  // The marker comes on top of the budget: 24 bytes plus the digits of the count, which stays
  // under 40.
  EXPECT_LE(got->size(), mcp::kResultBudget + 40);
  // An error text is never shortened.
  result["isError"] = true;
  EXPECT_EQ(mcp::result_text(result).message().size(), long_text.size());
}

TEST(McpToolDefinition, KeepsTheServersSchemaOrGivesAnEmptyObjectSchema) {
  // z stands before a so that a copy with sorted members would show up in the dump.
  Json schema = Json::parse(R"({"type":"object","properties":{"z":{},"a":{}},"required":["z"]})");
  mcp::McpTool tool{"files", "read", "mcp__files__read", "Reads.", schema, true};
  EXPECT_EQ(mcp::tool_definition(tool).dump(),
            R"({"type":"function","function":{"name":"mcp__files__read",)"
            R"("description":"[files MCP server] Reads.","parameters":)" +
                schema.dump() + "}}");
  // Null, array, string, number and boolean are each replaced by an object schema without
  // properties, so the definition stays well formed.
  for (const Json& odd : {Json(), Json::array(), Json("x"), Json(3), Json(false)}) {
    tool.input_schema = odd;
    EXPECT_EQ(mcp::tool_definition(tool)["function"]["parameters"].dump(),
              R"({"type":"object","properties":{}})")
        << odd.dump();
  }
}

TEST(McpCallTool, SendsTheToolsOwnNameAndArgumentsAndFindsOnlyThisProjectsTools) {
  TempDir dir;
  fs::path root = dir / "one", other = dir / "two";
  fs::create_directories(root);
  fs::create_directories(other);
  Json script = handshake_script(Json::array({Json{{"name", "read.file"}}}));
  script["on"]["tools/call"] = {reply({{"content", {{{"type", "text"}, {"text", "done"}}}}})};
  Fake fake(dir.path(), "my server", script);
  write_text(dir / "mcp.json", servers_file({{"my server", fake.entry()}}));
  mcp::StartOptions options{.request_limit = 5s, .trust = nullptr};
  auto tools = mcp::start_servers(std::nullopt, root, options);
  // mcp.json lies in dir, not in root, and is read only once its path is passed in.
  EXPECT_TRUE(tools.empty());
  tools = mcp::start_servers(dir / "mcp.json", root, options);
  ASSERT_EQ(tools.size(), 1u);
  // The space in the server's name and the dot in the tool's name both become underscores.
  EXPECT_EQ(tools[0].model_name, "mcp__my_server__read_file");

  Json arguments = Json::parse(R"({"path":"a.txt","n":[1,{"b":null}]})");
  auto result = mcp::call_tool(root, "mcp__my_server__read_file", arguments);
  ASSERT_TRUE(result.ok()) << result.message();
  EXPECT_EQ(*result, "done");
  // The last message the fake logged is the call itself, and it names the tool read.file again.
  auto sent = received(fake.log).back();
  EXPECT_EQ(sent["params"].dump(), R"({"name":"read.file","arguments":)" + arguments.dump() + "}");

  // The first pair is a known tool asked for from a project that never started it, the second a
  // name one letter short in the right project. Both get the same message.
  for (auto [project, name] : {std::pair{other, "mcp__my_server__read_file"},
                               std::pair{root, "mcp__my_server__read_fil"}}) {
    auto missing = mcp::call_tool(project, name, Json::object());
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.message(), "That MCP tool isn't available any more.");
  }
}

TEST(McpCallTool, ACallThatIsNeverAnsweredEndsAtItsLimit) {
  TempDir dir;
  Fake fake(dir.path(), "slow", handshake_script(Json::array({Json{{"name", "t"}}})));
  write_text(dir / "mcp.json", servers_file({{"slow", fake.entry()}}));
  ASSERT_EQ(
      mcp::start_servers(dir / "mcp.json", dir.path(), {.request_limit = 5s, .trust = nullptr})
          .size(),
      1u);
  // The fourth argument is the limit for this one call, kept short because the test waits it out.
  auto result = mcp::call_tool(dir.path(), "mcp__slow__t", Json::object(), 200ms);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.message(), "The slow server didn't answer tools/call in time.");
}
