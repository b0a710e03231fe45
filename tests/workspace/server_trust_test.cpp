/*
 * Builds the question asked before a language server may run a project's own code, from two sample
 * launches, and checks its wording and buttons.
 */
#include "workspace/server_trust.h"

#include <gtest/gtest.h>

#include "lsp/server_table.h"

namespace {

TEST(ServerTrustQuestion, NamesWhatTheServerWouldRunAndWhatItDoesWithout) {
  const lsp::ServerSpec& spec = *lsp::server_for_language("Rust");
  // The second string lands mid-sentence after "Until you trust it, ", so it has no capital or
  // full stop.
  const lsp::ProjectCode code{{"the build scripts", "their procedural macros"},
                              "it builds and runs none of them",
                              "/home/u/crate/Cargo.toml",
                              ""};
  std::vector<ai::mcp::ServerLaunch> runs = {{"a", "the build scripts", {}, "/home/u/crate"},
                                             {"b", "their procedural macros", {}, "/home/u/crate"}};
  // Only the second launch is marked, so only its line in the detail gets "[new] ".
  runs[1].since = ai::mcp::SinceTrusted::Added;
  gui::PromptRequest asked = workspace::server_trust_question(spec, "/home/u/crate", code, runs);
  EXPECT_EQ(asked.message, "Let \u201ccrate\u201d run its own code in rust-analyzer?");
  EXPECT_EQ(asked.detail,
            "rust-analyzer would run these of the project on your computer:\n"
            "\nthe build scripts\n[new] their procedural macros"
            "\n\nUntil you trust it, it builds and runs none of them. Trust it only if you know "
            "what it does. A change to it asks again.");
  EXPECT_EQ(asked.buttons, (std::vector<std::string>{"Trust", "Don't Trust"}));
  // Index 1 is "Don't Trust": both the default and cancelling must refuse.
  EXPECT_EQ(asked.default_button, 1u);
  EXPECT_EQ(asked.cancelling(), 1u);
}

}  // namespace
