#include "workspace/mcp_trust.h"

#include <gtest/gtest.h>

namespace {

using ai::mcp::ServerLaunch;

TEST(McpTrustQuestion, NamesEachCommandWithItsFolderAndEveryVariable) {
  const std::vector<ServerLaunch> servers = {
      {"docs",
       "node server.js",
       {"LD_PRELOAD=/tmp/x.so", R"(NODE_OPTIONS="--require ./a.js")"},
       "/home/u/demo"},
      {"plain", "uvx tool", {}, "/home/u/demo"},
  };
  gui::PromptRequest asked = workspace::mcp_trust_question("/home/u/demo/.mcp.json", servers);
  EXPECT_EQ(asked.message, "Let \u201cdemo\u201d start its MCP servers?");
  EXPECT_EQ(asked.detail,
            "/home/u/demo/.mcp.json runs these commands on your computer:\n"
            "\nnode server.js\n    in /home/u/demo\n    with\u00a0LD_PRELOAD=/tmp/x.so\n"
            "    with\u00a0NODE_OPTIONS=\"--require ./a.js\""
            "\nuvx tool\n    in /home/u/demo"
            "\n\nTrust it only if you know what they do. A change to the file asks again.");
  EXPECT_EQ(asked.buttons, (std::vector<std::string>{"Trust", "Don't Trust"}));
}

}  // namespace
