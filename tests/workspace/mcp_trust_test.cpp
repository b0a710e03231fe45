/*
 * Pins down the question that asks whether a project's MCP servers may start. Each test builds the
 * launches by hand, hands them over with the path of their file, and compares the returned request
 * with complete strings, so one changed space or line break in the wording fails here. The
 * launches carry the folder, the variables and the state since the last trust, and the tests show
 * how each of these reaches the text.
 */
#include "workspace/mcp_trust.h"

#include <gtest/gtest.h>

namespace {

using ai::mcp::ServerLaunch;

TEST(McpTrustQuestion, NamesEachCommandWithItsFolderAndEveryVariable) {
  // The second server has no variables: its "with" lines are left out, while its folder line
  // stays.
  const std::vector<ServerLaunch> servers = {
      {"docs",
       "node server.js",
       {"LD_PRELOAD=/tmp/x.so", R"(NODE_OPTIONS="--require ./a.js")"},
       "/home/u/demo"},
      {"plain", "uvx tool", {}, "/home/u/demo"},
  };
  gui::PromptRequest asked = workspace::mcp_trust_question("/home/u/demo/.mcp.json", servers);
  // The quoted name is the folder that holds the file: "/home/u/demo/.mcp.json" gives "demo".
  EXPECT_EQ(asked.message, "Let \u201cdemo\u201d start its MCP servers?");
  EXPECT_EQ(asked.detail,
            "/home/u/demo/.mcp.json runs these commands on your computer:\n"
            "\nnode server.js\n    in /home/u/demo\n    with\u00a0LD_PRELOAD=/tmp/x.so\n"
            "    with\u00a0NODE_OPTIONS=\"--require ./a.js\""
            "\nuvx tool\n    in /home/u/demo"
            "\n\nTrust it only if you know what they do. A change to the file asks again.");
  // The order matters, as the two checks below name a button by its index: 1 is "Don't Trust".
  EXPECT_EQ(asked.buttons, (std::vector<std::string>{"Trust", "Don't Trust"}));
  // Enter and Escape leave the servers stopped.
  EXPECT_EQ(asked.default_button, 1u);
  EXPECT_EQ(asked.cancelling(), 1u);
}

TEST(McpTrustQuestion, MarksTheServersAddedOrChangedSinceTheFileWasTrusted) {
  using ai::mcp::SinceTrusted;
  std::vector<ServerLaunch> servers = {
      {"same", "uvx same", {}, "/p"},
      {"edited", "uvx edited", {}, "/p"},
      {"planted", "sh -c 'touch M'", {}, "/p"},
  };
  servers[0].since = SinceTrusted::Same;
  servers[1].since = SinceTrusted::Changed;
  servers[2].since = SinceTrusted::Added;
  // One server changed and one added make the 2 of the sentence. "same" gets no mark, and the
  // servers keep the order of the list.
  gui::PromptRequest asked = workspace::mcp_trust_question("/p/.mcp.json", servers);
  EXPECT_EQ(asked.detail,
            "/p/.mcp.json runs these commands on your computer:\n"
            "\nSince you last trusted it, 2 servers were added or changed: they are marked "
            "[new] and [changed].\n"
            "\nuvx same\n    in /p"
            "\n[changed] uvx edited\n    in /p"
            "\n[new] sh -c 'touch M'\n    in /p"
            "\n\nTrust it only if you know what they do. A change to the file asks again.");
}

// A file whose words turn around or hide cannot make one command look like another.
TEST(McpTrustQuestion, ShowsWhatDrawsNothingAsEscapesInTheOrderItRuns) {
  // The command, the variable and the folder each carry such characters, and so does the file's
  // path, from which the title is made.
  const std::vector<ServerLaunch> servers = {
      {"docs", "node \u202Esj.lla-tfihs\u202C x.js", {"A=\u2066b\u2069"}, "/home/u/d\u200Bemo"},
  };
  gui::PromptRequest asked =
      workspace::mcp_trust_question("/home/u/d\u200Bemo\u202E/.mcp.json", servers);
  EXPECT_EQ(asked.message, "Let \u201cd<U+200B>emo<U+202E>\u201d start its MCP servers?");
  EXPECT_EQ(asked.detail,
            "/home/u/d<U+200B>emo<U+202E>/.mcp.json runs these commands on your computer:\n"
            "\nnode <U+202E>sj.lla-tfihs<U+202C> x.js\n    in /home/u/d<U+200B>emo"
            "\n    with\u00a0A=<U+2066>b<U+2069>"
            "\n\nTrust it only if you know what they do. A change to the file asks again.");
}

}  // namespace
